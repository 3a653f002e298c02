/* The smallest Windows program: a fixture of each bitness for the doctor's tests. */
int main(void) { return 0; }
