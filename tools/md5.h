// MD5 of a payload, as lower-case hex (OpenSSL's libcrypto on Linux, BCrypt on Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

std::string Md5Hex(const uint8_t* data, size_t size);
