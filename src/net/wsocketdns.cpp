/*
 * Runs host-name look-ups for TWSocket without blocking the GUI thread. DnsLookup answers empty
 * names and address literals at once; for any other name it starts a detached thread that resolves
 * the name and posts a TDnsDoneEvent back to the socket. TakeDnsEvent accepts only the answer of
 * the current job in dnsJob_, fills DnsResult and DnsResultList, and raises OnDnsLookupDone
 * through Dispatch. CancelDnsLookup, which each new look-up calls first, detaches the current job,
 * so a late answer is either never posted or dropped as stale.
 */
#include <QCoreApplication>
#include <QEvent>
#include <mutex>
#include <thread>

#include "net/netaddress.h"
#include "net/wsocket.h"

// One asynchronous look-up.  The worker posts its answer only while target is
// set; cancelling or destroying the socket clears it under the mutex, so the
// worker never posts to a dead object.
struct TDnsJob {
  std::mutex mutex;
  TWSocket* target = nullptr;
};

namespace {

// Registered once when the program starts, so the type cannot clash with other custom events.
const QEvent::Type kDnsDoneEvent = QEvent::Type(QEvent::registerEventType());

class TDnsDoneEvent : public QEvent {
 public:
  TDnsDoneEvent(std::shared_ptr<TDnsJob> job, int error, QStringList addresses)
      : QEvent(kDnsDoneEvent), job(std::move(job)), error(error), addresses(std::move(addresses)) {}
  // Identifies the look-up this answer belongs to; TakeDnsEvent compares it with dnsJob_ to tell
  // current answers from stale ones.
  const std::shared_ptr<TDnsJob> job;
  const int error;
  const QStringList addresses;
};

}  // namespace

void TWSocket::DnsLookup(const QString& hostName) {
  CancelDnsLookup();
  dnsResult_.clear();
  dnsResultList_.clear();
  if (hostName.isEmpty()) {
    ReportText(QStringLiteral("DNS lookup: invalid host name."), WSAEINVAL);
    if (OnDnsLookupDone) OnDnsLookupDone(this, WSAEINVAL);
    return;
  }
  sockaddr_storage literal{};
  // An address literal needs no resolver: OnDnsLookupDone fires before DnsLookup returns, and
  // DnsResultList stays empty.
  if (ParseSockAddress(hostName, literal)) {
    dnsResult_ = SockAddressText(reinterpret_cast<sockaddr*>(&literal));
    if (OnDnsLookupDone) OnDnsLookupDone(this, 0);
    return;
  }
  auto job = std::make_shared<TDnsJob>();
  job->target = this;
  try {
    // The thread captures its own copies of the name and the family choice, so changing
    // DnsAllFamilies later does not affect a look-up already running.
    std::thread([job, hostName, all = DnsAllFamilies] {
      QStringList addresses;
      int error = ResolveHostAddresses(hostName, addresses, all);
      std::lock_guard lock(job->mutex);
      if (job->target)
        QCoreApplication::postEvent(job->target, new TDnsDoneEvent(job, error, addresses));
    }).detach();
  } catch (const std::system_error& e) {
    ReportText(QStringLiteral("%1: can't start DNS lookup, error #%2").arg(hostName).arg(e.code().value()));
    // When the thread cannot start, dnsJob_ stays empty and OnDnsLookupDone is never raised for
    // this name.
    return;
  }
  dnsJob_ = std::move(job);
}

void TWSocket::CancelDnsLookup() {
  if (!dnsJob_) return;
  std::lock_guard lock(dnsJob_->mutex);
  dnsJob_->target = nullptr;
  dnsJob_.reset();
}

bool TWSocket::TakeDnsEvent(QEvent* event) {
  if (event->type() != kDnsDoneEvent) return false;
  auto* e = static_cast<TDnsDoneEvent*>(event);
  // This is the answer of a cancelled or replaced look-up: it is consumed but has no effect.
  if (e->job != dnsJob_) return true;
  dnsJob_.reset();
  if (e->error == 0) {
    dnsResultList_ = e->addresses;
    dnsResult_ = dnsResultList_.first();
  }
  int error = e->error;
  Dispatch([this, error] {
    if (OnDnsLookupDone) OnDnsLookupDone(this, error);
  });
  return true;
}
