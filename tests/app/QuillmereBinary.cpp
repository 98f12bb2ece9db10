#include "QuillmereChild.h"

namespace quilltest {

const char* quillmereBinary() { return QUILLMERE_BINARY; }

}  // namespace quilltest
