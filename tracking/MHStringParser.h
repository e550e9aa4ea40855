// MHStringParser: splits a text into tokens at a delimiter, honouring quoted stretches
// and an escape character; used on the comma-separated protocolInfo lists.
//
// One parser object serves several texts in turn: each Parse frees the result of the
// one before. The token texts stay valid until the next Parse or the destruction. A
// parser is used by one thread at a time.
#ifndef TEVDS_TRACKING_MHSTRINGPARSER_H_
#define TEVDS_TRACKING_MHSTRINGPARSER_H_

#include <stddef.h>
#include <stdint.h>

// How Parse splits. A zero delimiter, quote or escape character switches that rule off.
struct _PARSE_OPTION {
  wchar_t delimiter;        // ends a token outside quotes, and belongs to no token
  wchar_t quote;            // opens and closes a quoted stretch, in which the
                            // delimiter is an ordinary character
  wchar_t escape;           // before a quote or delimiter character: that character
                            // is ordinary and the escape character is removed;
                            // before anything else it is itself ordinary
  bool collapseDelimiters;  // a run of delimiters ends one token only
  bool dropTrailingEmpty;   // an empty last token is dropped
  bool keepQuotes;          // the quote characters stay in the tokens
};

class MHStringParser {
 public:
  // Where a parser takes its memory from. Allocate returns null when it cannot give
  // `bytes` bytes (suitably aligned for pointers); Free takes any block it returned.
  class Allocator {
   public:
    virtual void* Allocate(size_t bytes) = 0;
    virtual void Free(void* memory) = 0;

   protected:
    ~Allocator() = default;
  };

  // A parser taking its memory from the C heap.
  MHStringParser();
  // A parser taking its memory from `allocator`, which is not owned and must outlive
  // the parser.
  explicit MHStringParser(Allocator* allocator);
  // Frees the last result.
  virtual ~MHStringParser();
  MHStringParser(const MHStringParser&) = delete;
  MHStringParser& operator=(const MHStringParser&) = delete;

  // Splits the NUL-terminated `text` by `option` and returns the number of tokens,
  // which are then tokens[0] to tokens[count - 1]. Nothing is trimmed; two delimiters
  // in a row give an empty token between them, and an unclosed quote extends the last
  // token to the end of the text. A null `text` or `option` gives 0 tokens. When
  // memory cannot be had, everything taken by the call is freed and 0 is returned.
  int Parse(const wchar_t* text, const _PARSE_OPTION* option);

  // The result of the last Parse; read only. `block` is the one heap block holding
  // the token table followed by the token texts: null before the first Parse and
  // after one that gave no token.
  void* block;
  wchar_t** tokens;  // `count` pointers to NUL-terminated texts inside `block`
  int32_t count;

 private:
  void FreeResult();

  Allocator* allocator_;
};

#endif  // TEVDS_TRACKING_MHSTRINGPARSER_H_
