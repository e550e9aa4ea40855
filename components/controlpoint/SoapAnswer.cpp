#include "components/controlpoint/SoapAnswer.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "components/controlpoint/DescriptionMend.h"
#include "components/controlpoint/DeviceErrors.h"

namespace {

constexpr unsigned Ok = 200;
constexpr unsigned ServerError = 500;

// Errors libxml2 recovers from before a body counts as no XML at all: a few bare '&'
// are what real devices send, thousands are garbage, whose recovery costs time.
constexpr int MostErrors = 100;
// A body with errors is mended (DescriptionMend) when it holds at most this many '&':
// the mend's cost grows with them.
constexpr size_t MostAmpersandsMended = 1000;

// The depths of the envelope's elements (the root is 1).
constexpr int EnvelopeDepth = 1;
constexpr int BodyDepth = 2;
constexpr int ResponseDepth = 3;
constexpr int ArgumentDepth = 4;
constexpr int DetailDepth = 4;
constexpr int ErrorDepth = 5;
constexpr int ErrorFieldDepth = 6;

std::string Text(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// What the parser's events tell of the envelope, as they come: the walk keeps no tree,
// only the texts it reads.
class Reading {
 public:
  Reading(xmlParserCtxtPtr* parser, bool fault) : parser_(parser), fault_(fault) {}

  void Start(const std::string& name) {
    ++depth_;
    if (depth_ == EnvelopeDepth) {
      if (name != "Envelope") Stop();
    } else if (depth_ == BodyDepth) {
      StartInEnvelope(name);
    } else if (depth_ == ResponseDepth && inBody_ && !responseSeen_) {
      responseSeen_ = inResponse_ = true;
    } else if (inResponse_) {
      StartInResponse(name);
    }
  }

  void End() {
    if (collecting_ && depth_ == collectDepth_) Collected();
    if (depth_ == DetailDepth) inDetail_ = false;
    if (depth_ == ErrorDepth) inError_ = false;
    if (depth_ == ResponseDepth && inResponse_) {
      // The response is whole: what follows it is not looked at.
      inResponse_ = false;
      Stop();
    }
    if (depth_ == BodyDepth) inBody_ = false;
    --depth_;
  }

  void Characters(const xmlChar* text, int length) {
    if (collecting_) text_.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
  }

  bool HadErrors() const { return errors_ > 0; }

  void Error() {
    if (++errors_ > MostErrors) {
      broken_ = true;
      Stop();
    }
  }

  void DocumentType() {
    broken_ = true;
    Stop();
  }

  // Whether the envelope held a response (or fault) element, and was not given up.
  bool HasResponse() const { return responseSeen_ && !broken_; }

  SoapAnswer::Arguments arguments;
  bool coded = false;
  std::string errorCode;
  std::string errorDescription;

 private:
  void StartInEnvelope(const std::string& name) {
    const bool first = !envelopeChildSeen_;
    envelopeChildSeen_ = true;
    if (bodySeen_) return;
    if (name == "Body") {
      bodySeen_ = inBody_ = true;
    } else if (!(first && name == "Header")) {
      Stop();
    }
  }

  void StartInResponse(const std::string& name) {
    if (!fault_) {
      if (depth_ == ArgumentDepth && arguments.count(name) == 0 &&
          arguments.size() < SoapAnswer::MostArguments) {
        Collect(name);
      }
    } else if (depth_ == DetailDepth && !detailSeen_ && name == "detail") {
      detailSeen_ = inDetail_ = true;
    } else if (depth_ == ErrorDepth && inDetail_ && !errorSeen_ && name == "UPnPError") {
      errorSeen_ = inError_ = true;
    } else if (depth_ == ErrorFieldDepth && inError_ &&
               ((name == "errorCode" && !coded) || (name == "errorDescription" && !described_))) {
      Collect(name);
    }
  }

  void Collect(const std::string& name) {
    collecting_ = true;
    collectDepth_ = depth_;
    collectName_ = name;
    text_.clear();
  }

  void Collected() {
    collecting_ = false;
    if (!fault_) {
      arguments.emplace(collectName_, std::move(text_));
    } else if (collectName_ == "errorCode") {
      coded = true;
      errorCode = std::move(text_);
    } else {
      described_ = true;
      errorDescription = std::move(text_);
    }
    text_.clear();
  }

  void Stop() {
    if (*parser_ != nullptr) xmlStopParser(*parser_);
  }

  xmlParserCtxtPtr* parser_;
  const bool fault_;
  int depth_ = 0;
  int errors_ = 0;
  bool broken_ = false;
  bool envelopeChildSeen_ = false;
  bool bodySeen_ = false;
  bool inBody_ = false;
  bool responseSeen_ = false;
  bool inResponse_ = false;
  bool detailSeen_ = false;
  bool inDetail_ = false;
  bool errorSeen_ = false;
  bool inError_ = false;
  bool described_ = false;
  bool collecting_ = false;
  int collectDepth_ = 0;
  std::string collectName_;
  std::string text_;
};

Reading* Of(void* context) {
  return static_cast<Reading*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

void OnStart(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*, int,
             const xmlChar**, int, int, const xmlChar**) {
  Of(context)->Start(Text(localName));
}

void OnEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*) { Of(context)->End(); }

void OnCharacters(void* context, const xmlChar* text, int length) {
  Of(context)->Characters(text, length);
}

// A document type declaration: refused before its declarations are read.
void OnDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  Of(context)->DocumentType();
}

// Counted, and passed on to the thread's libxml2 error handler (QuietLog's).
void OnError(void* context, xmlErrorPtr error) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  if (xmlStructuredError != nullptr) xmlStructuredError(xmlStructuredErrorContext, error);
  Of(parser)->Error();
}

// Parses `body` into `reading`.
void Parse(const std::string& body, Reading* reading, xmlParserCtxtPtr* parser) {
  xmlSAXHandler events = {};
  events.initialized = XML_SAX2_MAGIC;
  events.startElementNs = OnStart;
  events.endElementNs = OnEnd;
  events.characters = OnCharacters;
  events.cdataBlock = OnCharacters;
  events.ignorableWhitespace = OnCharacters;
  events.internalSubset = OnDocumentType;
  events.serror = OnError;
  *parser = xmlCreatePushParserCtxt(&events, nullptr, nullptr, 0, nullptr);
  if (*parser == nullptr) return;
  (*parser)->_private = reading;
  xmlCtxtUseOptions(*parser, XML_PARSE_RECOVER | XML_PARSE_NONET);
  // The push parser is handed its whole input at once: it never waits for more.
  xmlParseChunk(*parser, body.data(), static_cast<int>(body.size()), 1);
  xmlFreeParserCtxt(*parser);
  *parser = nullptr;
}

// The number at the start of `text` as atoi reads it, held within int's range.
int LeadingNumber(const std::string& text) {
  const long value = strtol(text.c_str(), nullptr, 10);
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

}  // namespace

SoapAnswer::Outcome SoapAnswer::Read(unsigned status, const std::string& body) {
  Outcome outcome;
  if (status != Ok && status != ServerError) {
    outcome.error = DeviceErrors::HttpStatus(status);
    return outcome;
  }
  if (body.size() > static_cast<size_t>(INT_MAX)) {
    outcome.error = DeviceErrors::BadResponse("the answer is too large to be read");
    return outcome;
  }
  xmlParserCtxtPtr parser = nullptr;
  Reading first(&parser, status == ServerError);
  Parse(body, &first, &parser);
  // A bare '&' is the character itself, as in descriptions: read again mended, rather
  // than as libxml2 recovers it (it drops the name after the '&').
  Reading mended(&parser, status == ServerError);
  std::string text;
  const bool mend =
      first.HadErrors() &&
      static_cast<size_t>(std::count(body.begin(), body.end(), '&')) <= MostAmpersandsMended &&
      DescriptionMend::Mend(body.data(), body.size(), &text) &&
      text.size() <= static_cast<size_t>(INT_MAX);
  if (mend) Parse(text, &mended, &parser);
  Reading& reading = mend ? mended : first;
  if (status == ServerError) {
    outcome.error = reading.HasResponse() && reading.coded
                        ? DeviceErrors::UpnpFault(LeadingNumber(reading.errorCode),
                                                  reading.errorDescription.c_str())
                        : DeviceErrors::HttpStatus(status);
  } else if (!reading.HasResponse()) {
    outcome.error = DeviceErrors::BadResponse("the answer is not a SOAP envelope");
  } else {
    outcome.arguments = std::move(reading.arguments);
  }
  return outcome;
}
