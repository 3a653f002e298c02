#include "fsutil/finder_impl.h"

namespace tarn::fsutil {

template class BasicPatternFinder<char16_t>;

}  // namespace tarn::fsutil
