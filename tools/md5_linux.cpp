/*
 * Hashes the whole buffer in one EVP call; a failed call gives an empty string instead of a
 * digest.
 */
#include "tools/md5.h"

#include <openssl/evp.h>

#include "tools/text_util.h"

std::string Md5Hex(const uint8_t* data, size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr)) return std::string();
  return ToHex(digest, length);
}
