#include "tracking/MHStringParser.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

namespace {

class HeapAllocator final : public MHStringParser::Allocator {
 public:
  void* Allocate(size_t bytes) override { return malloc(bytes); }
  void Free(void* memory) override { free(memory); }
};

HeapAllocator heapAllocator;

// Room for this many token starts at first; the room doubles each time the table is
// full, so that a list costs time in proportion to its length.
const size_t StartTableFirstRoom = 256;

// A block of `T` taken for the duration of one Parse and freed on every way out.
template <typename T>
class ScratchArray {
 public:
  explicit ScratchArray(MHStringParser::Allocator* allocator)
      : allocator_(allocator), items_(nullptr), size_(0) {}
  ~ScratchArray() { allocator_->Free(items_); }
  ScratchArray(const ScratchArray&) = delete;
  ScratchArray& operator=(const ScratchArray&) = delete;

  // Replaces the block by one of `size` items keeping the items held; false, with
  // the block unchanged, when memory cannot be had.
  bool Resize(size_t size) {
    if (size > SIZE_MAX / sizeof(T)) return false;
    T* items = static_cast<T*>(allocator_->Allocate(size * sizeof(T)));
    if (items == nullptr) return false;
    if (items_ != nullptr) memcpy(items, items_, (size < size_ ? size : size_) * sizeof(T));
    allocator_->Free(items_);
    items_ = items;
    size_ = size;
    return true;
  }
  T* Get() const { return items_; }
  size_t Size() const { return size_; }

 private:
  MHStringParser::Allocator* allocator_;
  T* items_;
  size_t size_;
};

// The start positions of the tokens in the working copy, in a table whose room
// doubles whenever it is full.
class TokenStarts {
 public:
  explicit TokenStarts(MHStringParser::Allocator* allocator) : table_(allocator), count_(0) {}

  bool Add(size_t start) {
    if (count_ == table_.Size() && !Grow()) return false;
    table_.Get()[count_++] = start;
    return true;
  }
  void DropLast() { --count_; }
  size_t Count() const { return count_; }
  size_t operator[](size_t index) const { return table_.Get()[index]; }

 private:
  bool Grow() {
    const size_t room = table_.Size();
    if (room == 0) return table_.Resize(StartTableFirstRoom);
    return room <= SIZE_MAX / 2 && table_.Resize(2 * room);
  }

  ScratchArray<size_t> table_;
  size_t count_;
};

bool IsEscaped(const wchar_t* at, const _PARSE_OPTION& option) {
  if (option.escape == 0 || at[0] != option.escape || at[1] == 0) return false;
  return (option.quote != 0 && at[1] == option.quote) ||
         (option.delimiter != 0 && at[1] == option.delimiter);
}

// Splits `text` in place: every token ends in a NUL where its delimiter stood, and
// removed characters (escapes, and quotes unless kept) close up. Returns false when
// the start table cannot grow; *end is the length of what was written.
bool SplitInPlace(wchar_t* text, const _PARSE_OPTION& option, TokenStarts& starts, size_t* end) {
  if (!starts.Add(0)) return false;
  bool quoted = false;
  size_t write = 0;
  size_t read = 0;
  while (text[read] != 0) {
    wchar_t character = text[read];
    if (IsEscaped(text + read, option)) {
      text[write++] = text[read + 1];
      read += 2;
    } else if (option.quote != 0 && character == option.quote) {
      quoted = !quoted;
      if (option.keepQuotes) text[write++] = character;
      ++read;
    } else if (!quoted && option.delimiter != 0 && character == option.delimiter) {
      text[write++] = 0;
      ++read;
      while (option.collapseDelimiters && text[read] == option.delimiter) ++read;
      if (!starts.Add(write)) return false;
    } else {
      text[write++] = character;
      ++read;
    }
  }
  text[write] = 0;
  *end = write;
  return true;
}

}  // namespace

MHStringParser::MHStringParser() : MHStringParser(&heapAllocator) {}

MHStringParser::MHStringParser(Allocator* allocator)
    : block(nullptr), tokens(nullptr), count(0), allocator_(allocator) {}

MHStringParser::~MHStringParser() { FreeResult(); }

void MHStringParser::FreeResult() {
  allocator_->Free(block);
  block = nullptr;
  tokens = nullptr;
  count = 0;
}

int MHStringParser::Parse(const wchar_t* text, const _PARSE_OPTION* option) {
  FreeResult();
  if (text == nullptr || option == nullptr) return count;

  size_t length = wcslen(text);
  ScratchArray<wchar_t> copy(allocator_);
  if (length == SIZE_MAX || !copy.Resize(length + 1)) return 0;
  memcpy(copy.Get(), text, (length + 1) * sizeof(wchar_t));

  TokenStarts starts(allocator_);
  size_t end = 0;
  if (!SplitInPlace(copy.Get(), *option, starts, &end)) return 0;
  // A last token that starts at the end of the text is empty.
  bool dropLast = option->dropTrailingEmpty && starts[starts.Count() - 1] == end;
  if (dropLast) starts.DropLast();
  size_t tokenCount = starts.Count();
  if (tokenCount == 0 || tokenCount > INT32_MAX) return 0;

  // The texts run up to the NUL of the last token kept: the one where the dropped
  // token's delimiter stood, or the terminating one.
  size_t textLength = dropLast ? end : end + 1;
  size_t tableBytes = tokenCount * sizeof(wchar_t*);
  if (textLength > (SIZE_MAX - tableBytes) / sizeof(wchar_t)) return 0;
  void* result = allocator_->Allocate(tableBytes + textLength * sizeof(wchar_t));
  if (result == nullptr) return 0;

  wchar_t** table = static_cast<wchar_t**>(result);
  wchar_t* texts = reinterpret_cast<wchar_t*>(static_cast<char*>(result) + tableBytes);
  memcpy(texts, copy.Get(), textLength * sizeof(wchar_t));
  for (size_t index = 0; index < tokenCount; ++index) table[index] = texts + starts[index];
  block = result;
  tokens = table;
  count = static_cast<int32_t>(tokenCount);
  return count;
}
