/*
 * Answers a GetProtocolInfo action with a SOAP response whose form device.answer chooses: endless,
 * padded to a size, gzip-compressed, sent a byte at a time, or a redirect. Head and Tail build the
 * XML before and after the point where padding can go, and each streamed form hands BodyStream a
 * callback that fills one piece per call and returns false once nothing is left. The callbacks
 * hold their own strings and counters, not the DeviceConfig, so the configuration need not outlive
 * the call to Answer.
 */
#include "tests/sim/ActionAnswerServer.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>

#include "tests/sim/BodyStream.h"
#include "tests/sim/DescriptionWriter.h"

namespace {

// Each piece of a streamed body holds about this many bytes.
constexpr size_t kPieceBytes = 64 * 1024;
constexpr guint kDripIntervalMs = 1000;
// The gzip answer repeats the compressed form of this many spaces.
constexpr size_t kSpacesPerBlock = 1 << 20;

// What an answer that never ends, or a large one, adds to its Source text.
const std::string& Filler() {
  // Built on first use and never freed, so the returned reference stays valid for the whole
  // process. An entry is 34 bytes, so 1927 of them fit, 65518 bytes in all. Each begins with a
  // comma, so the text can directly follow a source list or another filler.
  static const std::string* filler = [] {
    const std::string entry = ",http-get:*:audio/x-tevds-filler:*";
    auto* text = new std::string();
    while (text->size() + entry.size() <= kPieceBytes) *text += entry;
    return text;
  }();
  return *filler;
}

// Makes configured text fit for XML content: "a&b" becomes "a&amp;b". GLib allocates the escaped
// copy, so it is freed once it has been copied into the result.
std::string Escaped(const std::string& text) {
  gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  std::string result = escaped;
  g_free(escaped);
  return result;
}

void SetOk(SoupServerMessage* message) {
  soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
  soup_message_headers_set_content_type(soup_server_message_get_response_headers(message),
                                        "text/xml", nullptr);
}

// Raw deflate (no zlib or gzip wrapper) of pieces of one stream, for a gzip member
// whose header and trailer are written here.
class RawDeflate {
 public:
  // The negative window size selects raw deflate with a 32 KB window. zlib reads the allocator
  // fields of stream_ here, so they have to be zeroed first, which the member's initializer does.
  RawDeflate() { deflateInit2(&stream_, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY); }
  ~RawDeflate() { deflateEnd(&stream_); }
  // A copy would share zlib's internal state and end it twice.
  RawDeflate(const RawDeflate&) = delete;
  RawDeflate& operator=(const RawDeflate&) = delete;

  // The compressed form of `text`, flushed with `flush` (Z_FULL_FLUSH: what follows
  // refers to nothing before, so the same text compresses the same way again).
  std::string Compress(const std::string& text, int flush) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream_.avail_in = static_cast<uInt>(text.size());
    std::string out;
    char buffer[16384];
    // A full buffer means that zlib may hold more output, so deflate runs again with the same
    // flush until it leaves room.
    do {
      stream_.next_out = reinterpret_cast<Bytef*>(buffer);
      stream_.avail_out = sizeof(buffer);
      deflate(&stream_, flush);
      out.append(buffer, sizeof(buffer) - stream_.avail_out);
    } while (stream_.avail_out == 0);
    return out;
  }

 private:
  z_stream stream_ = {};
};

// Appends the low 32 bits, lowest byte first, as the gzip trailer needs: 0x01020304 becomes 04 03
// 02 01.
void AppendLittleEndian(uLong value, std::string* out) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

// Ends inside the open Source element, so whatever is sent before Tail counts as more Source text.
std::string ActionAnswerServer::Head(const DeviceConfig& device) {
  return "<?xml version=\"1.0\"?>"
         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
         "<u:GetProtocolInfoResponse xmlns:u=\"" +
         DescriptionWriter::ConnectionManagerType(device) + "\"><Source>" + Escaped(device.source);
}

std::string ActionAnswerServer::Tail(const DeviceConfig& device) {
  return "</Source><Sink>" + Escaped(device.sink) +
         "</Sink></u:GetProtocolInfoResponse></s:Body></s:Envelope>";
}

void ActionAnswerServer::Answer(SoupServerMessage* message, const DeviceConfig& device) {
  switch (device.answer) {
    case AnswerKind::kNormal:
      break;
    case AnswerKind::kEndless: {
      SetOk(message);
      // The body has no final length to announce, so it goes out in chunks.
      soup_message_headers_set_encoding(soup_server_message_get_response_headers(message),
                                        SOUP_ENCODING_CHUNKED);
      auto head = std::make_shared<std::string>(Head(device));
      BodyStream::Start(
          message,
          [head](std::string* piece) {
            *piece = head->empty() ? Filler() : *head;
            // An empty head marks it as sent; every later call gives filler.
            head->clear();
            return true;
          },
          0);
      break;
    }
    case AnswerKind::kLarge:
      Large(message, device);
      break;
    case AnswerKind::kGzip:
      Gzip(message, device);
      break;
    case AnswerKind::kDrip: {
      SetOk(message);
      auto text = std::make_shared<std::string>(Head(device) + Tail(device));
      // The full length is announced at once, though the callback gives one byte per call: 600
      // bytes take about ten minutes.
      soup_message_headers_set_content_length(soup_server_message_get_response_headers(message),
                                              static_cast<goffset>(text->size()));
      auto sent = std::make_shared<size_t>(0);
      BodyStream::Start(
          message,
          [text, sent](std::string* piece) {
            if (*sent == text->size()) return false;
            *piece = text->substr((*sent)++, 1);
            return true;
          },
          kDripIntervalMs);
      break;
    }
    case AnswerKind::kRedirect:
      soup_server_message_set_redirect(message, SOUP_STATUS_FOUND, device.answerRedirect.c_str());
      break;
  }
}

// Head, then Source filler, padded with spaces, then Tail: exactly answerBytes bytes
// (or the plain answer, when that is longer).
void ActionAnswerServer::Large(SoupServerMessage* message, const DeviceConfig& device) {
  SetOk(message);
  const std::string head = Head(device);
  const std::string tail = Tail(device);
  const size_t total = std::max(static_cast<size_t>(device.answerBytes), head.size() + tail.size());
  soup_message_headers_set_content_length(soup_server_message_get_response_headers(message),
                                          static_cast<goffset>(total));
  auto sent = std::make_shared<size_t>(0);
  BodyStream::Start(
      message,
      [head, tail, total, sent](std::string* piece) {
        // Cannot wrap, as total is at least head plus tail. With a head of 400 bytes, a tail of
        // 100 and a total of 200000, this is 199900: three fillers bring sent to 196954, 2946
        // spaces fill the rest, and the tail ends exactly at total.
        const size_t fillerEnd = total - tail.size();
        if (*sent == total) return false;
        if (*sent == 0) {
          *piece = head;
        } else if (*sent < fillerEnd) {
          const size_t room = fillerEnd - *sent;
          *piece = room >= Filler().size() ? Filler() : std::string(room, ' ');
        } else {
          *piece = tail;
        }
        *sent += piece->size();
        return true;
      },
      0);
}

// A gzip file of Head, many blocks of spaces and Tail: the spaces' compressed block
// is made once and repeated, and the trailer's CRC and size are combined from the
// pieces', so that making gigabytes of answer costs a few milliseconds.
void ActionAnswerServer::Gzip(SoupServerMessage* message, const DeviceConfig& device) {
  const std::string head = Head(device);
  const std::string tail = Tail(device);
  const std::string spaces(kSpacesPerBlock, ' ');
  RawDeflate deflater;
  // The length is given because the header contains zero bytes, which would otherwise end the
  // string early.
  std::string start = std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  // The three Compress calls must run in stream order. The full flush ends the head on a byte
  // boundary, so whole blocks can be joined after it.
  start += deflater.Compress(head, Z_FULL_FLUSH);
  const auto block = std::make_shared<const std::string>(deflater.Compress(spaces, Z_FULL_FLUSH));
  // Z_FINISH marks the end of the deflate data, so this must be the last use of deflater.
  std::string end = deflater.Compress(tail, Z_FINISH);
  const size_t fixed = start.size() + end.size() + 8;
  const size_t wanted = static_cast<size_t>(device.answerBytes);
  // Rounds down, but keeps at least one block. If fixed were 500 and a block 1000 bytes,
  // answerBytes of 10000 would give 9 blocks and 9500 bytes sent.
  const size_t blocks = std::max<size_t>(1, (wanted > fixed ? wanted - fixed : 0) / block->size());

  auto crcOf = [](const std::string& text) {
    return crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  };
  const uLong spacesCrc = crcOf(spaces);
  uLong crc = crcOf(head);
  // Extends the checksum by a block of known CRC and length without reading the spaces again.
  for (size_t i = 0; i < blocks; ++i) crc = crc32_combine(crc, spacesCrc, kSpacesPerBlock);
  crc = crc32_combine(crc, crcOf(tail), static_cast<z_off_t>(tail.size()));
  const unsigned long long expanded = head.size() + blocks * kSpacesPerBlock + tail.size();
  AppendLittleEndian(crc, &end);
  // The trailer holds the expanded size modulo 2^32: 4096 blocks are exactly 4 GiB and add nothing
  // to it.
  AppendLittleEndian(static_cast<uLong>(expanded & 0xFFFFFFFFu), &end);

  SetOk(message);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_replace(headers, "Content-Encoding", "gzip");
  // Counts compressed bytes; end already includes the eight trailer bytes.
  soup_message_headers_set_content_length(
      headers, static_cast<goffset>(start.size() + blocks * block->size() + end.size()));
  const size_t perPiece = std::max<size_t>(1, kPieceBytes / block->size());
  auto first = std::make_shared<std::string>(start);
  auto last = std::make_shared<std::string>(end);
  auto left = std::make_shared<size_t>(blocks);
  BodyStream::Start(
      message,
      [first, block, last, left, perPiece](std::string* piece) {
        // The swap leaves first empty only if piece arrives empty; last relies on the same.
        if (!first->empty()) {
          piece->swap(*first);
        } else if (*left > 0) {
          const size_t count = std::min(*left, perPiece);
          piece->clear();
          for (size_t i = 0; i < count; ++i) *piece += *block;
          *left -= count;
        } else if (!last->empty()) {
          piece->swap(*last);
        } else {
          return false;
        }
        return true;
      },
      0);
}
