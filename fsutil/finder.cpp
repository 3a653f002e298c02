#include "fsutil/finder_impl.h"

namespace tarn::fsutil {

template class BasicPatternFinder<char>;

}  // namespace tarn::fsutil
