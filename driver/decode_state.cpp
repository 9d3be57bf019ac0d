#include "driver/decode_state.h"

namespace vorl {

DecodeState decodeState;

}  // namespace vorl
