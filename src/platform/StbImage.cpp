// The PNG decoder, in a file of its own so that the sanitizer build can
// leave one of its checks off here alone: for a zero-length data chunk the
// decoder copies zero bytes to a buffer it has not allocated yet (a null
// pointer). That copy does nothing, but the null argument is formally
// undefined, and the decoder is not ours to change.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>
