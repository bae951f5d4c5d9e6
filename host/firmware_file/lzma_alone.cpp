#include "host/firmware_file/lzma_alone.h"

#include <lzma.h>

#include <algorithm>
#include <string>

#include "host/pi/value_text.h"

namespace fwfile {

namespace {

// lc=3, lp=0, pb=2: the parameters every firmware decompressor handles.
constexpr uint32_t kLiteralContextBits = 3;
constexpr uint32_t kLiteralPositionBits = 0;
constexpr uint32_t kPositionBits = 2;
constexpr uint32_t kMaxPropertiesByte = 9 * 5 * 5;  // (pb * 5 + lp) * 9 + lc < 225
constexpr uint32_t kMinDictionary = 4096;
constexpr uint64_t kUnknownSize = UINT64_MAX;

// The smallest power of two that holds the whole input: a larger window
// gains nothing, and the header tells decoders what to reserve.
uint32_t DictionaryFor(size_t Size) {
  uint32_t Dictionary = kMinDictionary;
  while (Dictionary < Size && Dictionary < (1u << 30)) {
    Dictionary <<= 1;
  }
  return Dictionary;
}

struct LzmaStream {
  lzma_stream Stream = LZMA_STREAM_INIT;
  ~LzmaStream() { lzma_end(&Stream); }
};

std::string LzmaResultText(lzma_ret Result) {
  switch (Result) {
    case LZMA_MEM_ERROR:
      return "out of memory";
    case LZMA_OPTIONS_ERROR:
      return "unsupported properties";
    case LZMA_DATA_ERROR:
      return "corrupt data";
    case LZMA_BUF_ERROR:
      return "the stream ends too early";
    default:
      return "liblzma status " + std::to_string(static_cast<int>(Result));
  }
}

void AppendLittleEndian(Bytes &Out, uint64_t Value, size_t Size) {
  for (size_t Index = 0; Index < Size; Index++) {
    Out.push_back(static_cast<uint8_t>(Value >> (8 * Index)));
  }
}

uint64_t LoadLittleEndian(ByteView Data, size_t Offset, size_t Size) {
  uint64_t Value = 0;
  for (size_t Index = Size; Index-- > 0;) {
    Value = Value << 8 | Data[Offset + Index];
  }
  return Value;
}

// Runs the coder over In into Out, which has the size that must come out.
lzma_ret Code(lzma_stream &Stream, ByteView In, Bytes &Out) {
  Stream.next_in = In.data();
  Stream.avail_in = In.size();
  Stream.next_out = Out.data();
  Stream.avail_out = Out.size();
  return lzma_code(&Stream, LZMA_FINISH);
}

}  // namespace

pi::Expected<Bytes> LzmaAloneCompress(ByteView Data) {
  lzma_options_lzma Options;
  if (lzma_lzma_preset(&Options, 9) != 0) {
    return pi::Error{.Message = "liblzma has no preset 9"};
  }
  Options.dict_size = DictionaryFor(Data.size());
  Options.lc = kLiteralContextBits;
  Options.lp = kLiteralPositionBits;
  Options.pb = kPositionBits;
  Options.ext_flags = 0;  // no end marker: the header carries the size
  lzma_filter Filters[] = {{LZMA_FILTER_LZMA1EXT, &Options}, {LZMA_VLI_UNKNOWN, nullptr}};
  LzmaStream Coder;
  lzma_ret Result = lzma_raw_encoder(&Coder.Stream, Filters);
  if (Result != LZMA_OK) {
    return pi::Error{.Message = "LZMA encoder: " + LzmaResultText(Result)};
  }
  Bytes Out;
  Out.push_back(
      static_cast<uint8_t>((kPositionBits * 5 + kLiteralPositionBits) * 9 + kLiteralContextBits));
  AppendLittleEndian(Out, Options.dict_size, 4);
  AppendLittleEndian(Out, Data.size(), 8);
  // LZMA never grows data by more than a small fraction.
  Bytes Stream(Data.size() + Data.size() / 2 + 1024);
  Result = Code(Coder.Stream, Data, Stream);
  if (Result != LZMA_STREAM_END) {
    return pi::Error{.Message = "LZMA encoder: " + LzmaResultText(Result)};
  }
  Out.insert(Out.end(), Stream.data(), Stream.data() + Coder.Stream.total_out);
  return Out;
}

pi::Expected<Bytes> LzmaAloneDecompress(ByteView Stream, uint64_t MaxSize) {
  if (Stream.size() < kLzmaAloneHeaderSize) {
    return pi::Error{0, "an LZMA stream starts with a 13-byte header, this one has " +
                            std::to_string(Stream.size()) + " bytes"};
  }
  uint32_t Properties = Stream[0];
  if (Properties >= kMaxPropertiesByte) {
    return pi::Error{0, "LZMA properties byte " + pi::HexNumber(Properties) + " is not below 0xE1"};
  }
  uint64_t Size = LoadLittleEndian(Stream, 5, 8);
  if (Size == kUnknownSize) {
    return pi::Error{5, "the LZMA header must give the uncompressed size"};
  }
  if (Size > MaxSize) {
    return pi::Error{5, "the LZMA header claims " + std::to_string(Size) +
                            " uncompressed bytes, more than the limit of " +
                            std::to_string(MaxSize)};
  }
  lzma_options_lzma Options{};
  Options.lc = Properties % 9;
  Options.lp = Properties / 9 % 5;
  Options.pb = Properties / 45;
  // A window larger than the output is never used, so a damaged header
  // cannot make the decoder reserve gigabytes.
  auto Dictionary = static_cast<uint32_t>(LoadLittleEndian(Stream, 1, 4));
  Options.dict_size = static_cast<uint32_t>(
      std::clamp<uint64_t>(std::min<uint64_t>(Dictionary, Size), kMinDictionary, 1u << 30));
  Options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;  // streams from other tools may end with one
  lzma_set_ext_size(Options, Size);
  lzma_filter Filters[] = {{LZMA_FILTER_LZMA1EXT, &Options}, {LZMA_VLI_UNKNOWN, nullptr}};
  LzmaStream Coder;
  lzma_ret Result = lzma_raw_decoder(&Coder.Stream, Filters);
  if (Result != LZMA_OK) {
    return pi::Error{0, "LZMA decoder: " + LzmaResultText(Result)};
  }
  Bytes Out(Size);
  Result = Code(Coder.Stream, Stream.subspan(kLzmaAloneHeaderSize), Out);
  if (Result != LZMA_STREAM_END) {
    return pi::Error{kLzmaAloneHeaderSize + Coder.Stream.total_in,
                     "LZMA data: " + LzmaResultText(Result) + " after " +
                         std::to_string(Coder.Stream.total_out) + " of " + std::to_string(Size) +
                         " bytes"};
  }
  return Out;
}

}  // namespace fwfile
