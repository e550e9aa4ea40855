/*
 * Starts peer programs and waits for their announcement, and makes the small things they need:
 * UUIDs, log excerpts and a silent WAV file. StartAnnounced combines SsdpProbe, ChildProcess and
 * HttpProbe under one deadline. The functions keep no state between calls.
 */
#include "tests/support/peers/PeerUtil.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

#include "tests/support/peers/HttpProbe.h"
#include "tests/support/peers/PrivateNetwork.h"
#include "tests/support/peers/SsdpProbe.h"

namespace {

// Appends the lowest `bytes` bytes of `value`, least significant first, whatever the byte order of
// the machine: 8000 (0x1F40) in 4 bytes becomes 40 1F 00 00.
void PutLittleEndian(std::string* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) *out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Can be negative once the deadline has passed.
std::chrono::milliseconds Left(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                               std::chrono::steady_clock::now());
}

}  // namespace

bool PeerUtil::StartAnnounced(const std::vector<std::string>& argv, const TempDir& folder,
                              const std::string& iface, const std::string& udn,
                              const std::string& descriptionUrl,
                              std::chrono::steady_clock::time_point deadline,
                              std::unique_ptr<ChildProcess>* process) {
  SsdpProbe announcements(PrivateNetwork::HearingAddress(iface));
  ChildProcess::Options io;
  io.stdoutPath = folder.File("stdout.txt");
  io.stderrPath = folder.File("stderr.txt");
  *process = std::make_unique<ChildProcess>(argv, io);
  // The HTTP wait starts only after the announcement was heard, and gets just the time that wait
  // has left over.
  return announcements.WaitForNotify(SsdpProbe::Has("USN", udn + "::upnp:rootdevice", "ssdp:alive"),
                                     Left(deadline)) &&
         HttpProbe::WaitUntilAnswering(descriptionUrl, Left(deadline));
}

std::string PeerUtil::RandomUuid() {
  std::random_device source;
  // random_device delivers 32 bits a call, so two draws fill the 64-bit seed.
  std::mt19937_64 random((static_cast<uint64_t>(source()) << 32) ^ source());
  uint64_t high = random();
  uint64_t low = random();
  // Replaces the top four of the lowest 16 bits, which are printed as the third group: 0xABCD
  // becomes 0x4BCD.
  high = (high & ~0xF000ull) | 0x4000ull;                        // version 4
  // Sets the top two bits to 10, so the fourth group starts with 8, 9, a or b.
  low = (low & ~0xC000000000000000ull) | 0x8000000000000000ull;  // variant 1
  // 32 digits, 4 hyphens and the closing null.
  char text[37];
  snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(high >> 32),
           static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
           static_cast<unsigned>(low >> 48),
           static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
  return text;
}

// Reads the whole file and then cuts it, so it suits logs of moderate size. The cut is by bytes
// and may fall inside a line.
std::string PeerUtil::Tail(const std::string& path, size_t bytes) {
  std::ifstream file(path, std::ios::binary);
  std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return contents.size() > bytes ? contents.substr(contents.size() - bytes) : contents;
}

void PeerUtil::WriteTinyWav(const std::string& path) {
  const uint32_t rate = 8000;
  const uint32_t samples = 80;  // 10 ms, 16-bit mono
  std::string wav = "RIFF";
  // The RIFF size leaves out its own 8 leading bytes: 36 bytes of remaining header plus 160 of
  // samples make 196, in a file of 204 bytes.
  PutLittleEndian(&wav, 36 + samples * 2, 4);
  wav += "WAVEfmt ";
  PutLittleEndian(&wav, 16, 4);        // format chunk size
  PutLittleEndian(&wav, 1, 2);         // PCM
  PutLittleEndian(&wav, 1, 2);         // channels
  PutLittleEndian(&wav, rate, 4);      // sample rate
  PutLittleEndian(&wav, rate * 2, 4);  // byte rate
  PutLittleEndian(&wav, 2, 2);         // block align
  PutLittleEndian(&wav, 16, 2);        // bits per sample
  wav += "data";
  PutLittleEndian(&wav, samples * 2, 4);
  wav.append(samples * 2, '\0');
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << wav;
  // Closed before the check, because buffered data may fail to reach the disk only when it is
  // flushed.
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path);
}
