// The kinds of message a GSSDP client's "message-received" signal carries with each
// SSDP datagram, as GSSDP numbers them: the component both listens to the signal and
// emits it for messages it reads or makes up itself.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_SSDPMESSAGEKIND_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_SSDPMESSAGEKIND_H_

constexpr int SsdpSearch = 0;
constexpr int SsdpSearchAnswer = 1;
constexpr int SsdpAnnouncement = 2;

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_SSDPMESSAGEKIND_H_
