/*
 * Computes the digest through BCrypt in pieces; a failure at any step skips the remaining ones and
 * gives an empty string.
 */
#include <windows.h>

#include <bcrypt.h>

#include "tools/md5.h"
#include "tools/text_util.h"

std::string Md5Hex(const uint8_t* data, size_t size) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0) < 0) return std::string();
  BCRYPT_HASH_HANDLE hash = nullptr;
  unsigned char digest[16];
  bool hashed = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0;
  // BCryptHashData takes at most a ULONG at a time.
  for (size_t done = 0; hashed && done < size;) {
    // With a 32-bit length per call, 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB.
    const ULONG part = size - done > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size - done);
    hashed = BCryptHashData(hash, const_cast<PUCHAR>(data + done), part, 0) >= 0;
    done += part;
  }
  hashed = hashed && BCryptFinishHash(hash, digest, sizeof digest, 0) >= 0;
  // Still null when creation failed; otherwise destroyed before the provider it came from.
  if (hash) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return hashed ? ToHex(digest, sizeof digest) : std::string();
}
