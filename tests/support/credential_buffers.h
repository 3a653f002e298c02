// The two caller buffers of GetQzDbUser, filled with marker bytes, to tell whether the reader
// wrote into them. A few bytes longer than the 100 a caller needs, so that a test can also see
// that nothing was written past a field of 99 bytes and its terminator.
#pragma once

#include <cstring>
#include <string>

namespace tarn::support {

struct CredentialBuffers {
  char user[104];
  char password[104];
  CredentialBuffers() {
    std::memset(user, 'U', sizeof user);
    std::memset(password, 'P', sizeof password);
  }
  bool untouched() const {
    return std::string(user, sizeof user) == std::string(sizeof user, 'U') &&
           std::string(password, sizeof password) == std::string(sizeof password, 'P');
  }
};

}  // namespace tarn::support
