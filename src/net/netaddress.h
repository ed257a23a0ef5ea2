// Socket addresses in and out of text, and the blocking host-name look-up
// the socket runs on a worker thread.  Addresses are kept in network byte
// order, ports in host byte order.
#pragma once

#include <QString>
#include <QStringList>
#include <netinet/in.h>
#include <sys/socket.h>

// Highest TCP or UDP port, and highest IP protocol number.
inline constexpr int kMaxPortNumber = 65535;
inline constexpr int kMaxProtocolNumber = 255;

// A literal IPv4 or IPv6 address (the latter also "[...]" as in URLs) into
// out, whose port stays 0; false, out untouched, when text is no address.
bool ParseSockAddress(const QString& text, sockaddr_storage& out);
// The address of sa without its port.
QString SockAddressText(const sockaddr* sa);
int SockAddressPort(const sockaddr_storage& ss);
// Sets the port and returns the address's length for connect() or bind();
// an address of no family becomes IPv4.
socklen_t SetSockAddressPort(sockaddr_storage& ss, quint16 port);

// Dotted IPv4 only, for the local end and datagram peers.
bool ParseDottedAddress(const QString& text, quint32& addr);
QString DottedAddressText(quint32 addr);
sockaddr_in MakeIPv4SockAddr(quint32 addr, quint16 port);

// A decimal number from 0 to max, blanks around it allowed.
bool ParseBoundedNumber(const QString& text, int max, int& value);

// Blocking look-up; appends the addresses in the resolver's order, each once.
// IPv4 only unless allFamilies.  Returns 0 or a Windows Sockets code; names
// under ".invalid" fail at once without asking the network.
int ResolveHostAddresses(const QString& host, QStringList& addresses, bool allFamilies);
