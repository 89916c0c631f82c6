#include "web/transfer_abort.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <unordered_set>

#include "platform/mutex.h"

namespace {

// The sockets curl has open, and the stop. The stop is raised and a socket
// is opened under one lock, so every socket is either shut down by the stop
// or never opened.
struct OpenSockets {
  Mutex lock;
  std::unordered_set<curl_socket_t> sockets GUARDED_BY(lock);
  // Written under the lock; read without it by transfers_aborted(), which
  // needs only the latest value.
  std::atomic<bool> aborted{false};
};

// Lives until the process ends: threads may still close connections while
// static objects are being destroyed.
OpenSockets& open_sockets() {
  static OpenSockets* record = new OpenSockets;
  return *record;
}

curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) {
  OpenSockets& record = open_sockets();
  MutexLock guard(record.lock);
  if (record.aborted.load()) return CURL_SOCKET_BAD;
  const curl_socket_t fd =
      ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd != CURL_SOCKET_BAD) record.sockets.insert(fd);
  return fd;
}

int close_socket(void*, curl_socket_t fd) {
  OpenSockets& record = open_sockets();
  {
    MutexLock guard(record.lock);
    record.sockets.erase(fd);
  }
  return ::close(fd);
}

}  // namespace

void abort_transfers() {
  OpenSockets& record = open_sockets();
  MutexLock guard(record.lock);
  record.aborted = true;
  // Shut down, not closed: the descriptor stays curl's to close, and a
  // transfer blocked on it sees the end of the connection now.
  for (curl_socket_t fd : record.sockets) ::shutdown(fd, SHUT_RDWR);
}

void allow_transfers() {
  OpenSockets& record = open_sockets();
  MutexLock guard(record.lock);
  record.aborted = false;
}

bool transfers_aborted() { return open_sockets().aborted.load(); }

void track_transfer_sockets(void* curl_handle) {
  curl_easy_setopt(curl_handle, CURLOPT_OPENSOCKETFUNCTION, &open_socket);
  curl_easy_setopt(curl_handle, CURLOPT_OPENSOCKETDATA, nullptr);
  curl_easy_setopt(curl_handle, CURLOPT_CLOSESOCKETFUNCTION, &close_socket);
  curl_easy_setopt(curl_handle, CURLOPT_CLOSESOCKETDATA, nullptr);
}
