// DosMapCase over glibc's iconv: each byte is decoded from the code page in
// TESSEL_CODEPAGE (850 by default), raised by Unicode's case rules and encoded
// back. The process's locale is never touched.
#include <iconv.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <wctype.h>

#include "platform/host/host_calls.h"
#include "platform/os2/os2_linux.h"

namespace {

uint32_t current_codepage() {
  const char* text = host().getenv("TESSEL_CODEPAGE");
  if (text == nullptr || *text == '\0') return 850;
  char* end;
  unsigned long cp = strtoul(text, &end, 10);
  return (*end == '\0' && cp > 0 && cp < 100000) ? static_cast<uint32_t>(cp) : 0;
}

// One byte through CONV; false when the converter refuses it.
bool convert(iconv_t conv, const char* in, size_t in_len, char* out, size_t* out_len) {
  char* src = const_cast<char*>(in);
  char* dst = out;
  size_t left = *out_len;
  iconv(conv, nullptr, nullptr, nullptr, nullptr);
  if (iconv(conv, &src, &in_len, &dst, &left) == static_cast<size_t>(-1)) return false;
  if (iconv(conv, nullptr, nullptr, &dst, &left) == static_cast<size_t>(-1)) return false;
  *out_len = *out_len - left;
  return true;
}

}  // namespace

uint32_t os2l_DosMapCase(uint32_t length, const Os2CountryCode* country, char* buffer) {
  if (country == nullptr || buffer == nullptr) return OS2_ERROR_INVALID_PARAMETER;
  uint32_t cp = country->codepage != 0 ? country->codepage : current_codepage();
  char name[16];
  snprintf(name, sizeof name, "CP%u", static_cast<unsigned>(cp));
  iconv_t decode = cp != 0 ? host().iconv_open("UTF-32LE", name) : reinterpret_cast<iconv_t>(-1);
  iconv_t encode = cp != 0 ? host().iconv_open(name, "UTF-32LE") : reinterpret_cast<iconv_t>(-1);
  locale_t unicode = host().newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  bool ok = decode != reinterpret_cast<iconv_t>(-1) && encode != reinterpret_cast<iconv_t>(-1) &&
            unicode != static_cast<locale_t>(0);
  for (uint32_t i = 0; i < length; ++i) {
    unsigned char byte = static_cast<unsigned char>(buffer[i]);
    if (!ok) {
      // Without the code page, the letters every code page shares still map.
      if (byte >= 'a' && byte <= 'z') buffer[i] = static_cast<char>(byte - 32);
      continue;
    }
    uint32_t wide;
    size_t wide_len = sizeof wide;
    if (!convert(decode, buffer + i, 1, reinterpret_cast<char*>(&wide), &wide_len) ||
        wide_len != sizeof wide)
      continue;
    uint32_t upper = static_cast<uint32_t>(towupper_l(static_cast<wint_t>(wide), unicode));
    if (upper == wide) continue;
    char out[8];
    size_t out_len = sizeof out;
    // A byte whose upper case the code page lacks stays as it is.
    if (convert(encode, reinterpret_cast<const char*>(&upper), sizeof upper, out, &out_len) &&
        out_len == 1)
      buffer[i] = out[0];
  }
  if (decode != reinterpret_cast<iconv_t>(-1)) host().iconv_close(decode);
  if (encode != reinterpret_cast<iconv_t>(-1)) host().iconv_close(encode);
  if (unicode != static_cast<locale_t>(0)) host().freelocale(unicode);
  return ok ? OS2_NO_ERROR : OS2_ERROR_INVALID_CODE_PAGE;
}
