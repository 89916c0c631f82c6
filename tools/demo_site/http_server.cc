/*
 * Serves HTTP/1.1 on loopback with one or more epoll loops, each on its own thread, all sharing
 * one listening socket registered with EPOLLEXCLUSIVE. start() builds the optional TLS context,
 * binds the socket and creates and initialises every EventLoop before any thread starts. Each loop
 * accepts connections, reads bytes into a per-connection buffer and parses one request head at a
 * time. It calls the handler and formats the reply, then keeps it in a timer heap until the
 * latency has passed, and finally writes it or carries out its faulty Delivery. An atomic counter
 * shared by all loops tracks requests in flight; stop() wakes every loop through its eventfd,
 * joins the threads and then destroys the loops.
 */
#include "demo_site/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <queue>
#include <unordered_map>

#include "demo_site/http_wire.h"
#include "demo_site/tls_context.h"

namespace {

using Clock = std::chrono::steady_clock;

// The kernel may cap this at its own limit; a large backlog lets bursts of clients queue instead
// of being refused.
constexpr int kListenBacklog = 4096;
// Size of the stack buffer for each read in read_in; anything left unread wakes the
// level-triggered loop again.
constexpr size_t kReadChunk = 16 * 1024;
// How long the listening socket stays out of epoll after accept fails with EMFILE or ENFILE.
constexpr std::chrono::milliseconds kAcceptPause{50};
// write_out streams padding in pieces of at most this size, so a large padding never sits whole in
// memory.
constexpr size_t kPaddingChunk = 64 * 1024;
// Largest size_t: out_offset can never reach it, so send_pending never cuts a reply that keeps
// this value.
constexpr size_t kNoCut = static_cast<size_t>(-1);

// Reads errno, so it must be called straight after the failing system call.
std::string system_error(const char* what) { return std::string(what) + ": " + strerror(errno); }

struct SslFree {
  void operator()(SSL* tls) const { SSL_free(tls); }
};

// SO_LINGER on with a zero timeout makes close() discard unsent data and send a TCP RST instead of
// a FIN.
void close_with_reset(int fd) {
  const linger abort_on_close{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
  close(fd);
}

}  // namespace

// One epoll loop with its connections and its timer heap of held-back replies.
class EventLoop {
 public:
  // `tls` is null for plain HTTP.
  EventLoop(int listen_fd, const ServerOptions& options, const RequestHandler& handler,
            SSL_CTX* tls, std::atomic<int>& in_flight)
      : listen_fd_(listen_fd),
        options_(options),
        handler_(handler),
        tls_(tls),
        in_flight_(in_flight) {}

  // The listening socket belongs to HttpServer and is not closed here; each Connection's SSL is
  // freed when connections_ is destroyed after this body.
  ~EventLoop() {
    for (auto& [fd, connection] : connections_) close(fd);
    if (wake_fd_ >= 0) close(wake_fd_);
    if (epoll_fd_ >= 0) close(epoll_fd_);
  }

  // Must succeed before run(); the eventfd is non-blocking and starts at zero, so it only wakes
  // the loop once request_stop writes to it.
  bool init(std::string* error) {
    epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
    wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epoll_fd_ < 0 || wake_fd_ < 0) {
      *error = system_error("epoll");
      return false;
    }
    epoll_event listen_event{};
    // EPOLLEXCLUSIVE keeps a new connection from waking every loop that waits on the shared socket
    // at once.
    listen_event.events = EPOLLIN | EPOLLEXCLUSIVE;
    listen_event.data.fd = listen_fd_;
    epoll_event wake_event{};
    wake_event.events = EPOLLIN;
    wake_event.data.fd = wake_fd_;
    if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd_, &listen_event) != 0 ||
        epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &wake_event) != 0) {
      *error = system_error("epoll_ctl");
      return false;
    }
    return true;
  }

  // Called from the owning thread; the write makes the eventfd readable, and run() returns as soon
  // as it sees that descriptor.
  void request_stop() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof one);
  }

  void run() {
    epoll_event events[256];
    for (;;) {
      // A negative result with EINTR skips the loop body, and the timers below still get checked.
      const int ready = epoll_wait(epoll_fd_, events, 256, next_timeout_ms());
      if (ready < 0 && errno != EINTR) return;
      for (int i = 0; i < ready; ++i) {
        const int fd = events[i].data.fd;
        // Returns at once, even if other events in this batch have not been handled.
        if (fd == wake_fd_) return;
        if (fd == listen_fd_) {
          accept_all();
        } else {
          on_socket_event(fd, events[i].events);
        }
      }
      release_due_replies();
      resume_accepting_when_due();
    }
  }

 private:
  // kReading waits for a request, kHeld has a formatted reply waiting for its latency (or stalled
  // for good), and kWriting is sending it.
  enum class Phase { kReading, kHeld, kWriting };

  struct Connection {
    // Per-loop sequence number; it tells a HeldReply whose descriptor was closed and reused apart
    // from the new connection on that descriptor.
    uint64_t serial = 0;
    std::unique_ptr<SSL, SslFree> tls;
    Phase phase = Phase::kReading;
    std::string in;
    std::string out;
    size_t out_offset = 0;
    size_t cut_at = kNoCut;   // offset in `out` where a broken delivery stops
    size_t padding_left = 0;  // filler still to send after `out`
    // Bytes of the current request's body that are still to be discarded from the input.
    size_t body_to_skip = 0;
    bool close_after = false;
    Delivery delivery = Delivery::kNormal;
  };

  struct HeldReply {
    Clock::time_point due;
    int fd;
    uint64_t serial;
    // Used through std::greater, so the top of held_ is always the reply due first.
    bool operator>(const HeldReply& other) const { return due > other.due; }
  };

  // The two transfer calls: the only places that touch a connection's bytes.
  // Over TLS a call that must wait for the socket fails with EAGAIN, as a
  // plain non-blocking call does.
  ssize_t receive_some(int fd, Connection& connection, char* buffer, size_t size) {
    if (!connection.tls) return recv(fd, buffer, size, 0);
    const int got = SSL_read(connection.tls.get(), buffer, static_cast<int>(size));
    return got > 0 ? got : tls_failure(connection, got);
  }
  ssize_t send_some(int fd, Connection& connection, const char* data, size_t size) {
    if (!connection.tls) return send(fd, data, size, MSG_NOSIGNAL);
    const int sent = SSL_write(connection.tls.get(), data, static_cast<int>(size));
    return sent > 0 ? sent : tls_failure(connection, sent);
  }

  // Turns SSL errors into recv/send-style results: a clean TLS close becomes 0 like EOF, and any
  // other failure becomes ECONNRESET.
  static ssize_t tls_failure(Connection& connection, int result) {
    switch (SSL_get_error(connection.tls.get(), result)) {
      case SSL_ERROR_WANT_READ:
      case SSL_ERROR_WANT_WRITE:
        errno = EAGAIN;
        return -1;
      case SSL_ERROR_ZERO_RETURN:
        return 0;
      default:
        errno = ECONNRESET;
        return -1;
    }
  }

  // Returns -1 (block without limit) when nothing is timed; otherwise returns the milliseconds
  // until the earlier of the accept resume and the first due reply. For example, a reply due in
  // 12.3 ms gives 13, and one already past due gives 0.
  int next_timeout_ms() const {
    if (held_.empty() && !accept_paused_) return -1;
    Clock::time_point next = accept_paused_ ? accept_resumes_ : held_.top().due;
    if (!held_.empty() && held_.top().due < next) next = held_.top().due;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
    return wait.count() < 0 ? 0 : static_cast<int>(wait.count());
  }

  // Out of descriptors, the listening socket stays readable and would wake
  // the loop at once, again and again; it is left out of the loop for a
  // moment instead, while connections close.
  void pause_accepting() {
    // Removes the descriptor instead of modifying it, because epoll rejects EPOLLEXCLUSIVE on
    // EPOLL_CTL_MOD; resume_accepting_when_due adds it back.
    epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, listen_fd_, nullptr);
    accept_paused_ = true;
    accept_resumes_ = Clock::now() + kAcceptPause;
  }

  void resume_accepting_when_due() {
    if (!accept_paused_ || Clock::now() < accept_resumes_) return;
    epoll_event listen_event{};
    listen_event.events = EPOLLIN | EPOLLEXCLUSIVE;
    listen_event.data.fd = listen_fd_;
    epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd_, &listen_event);
    accept_paused_ = false;
  }

  // Accepts until accept fails. Because the socket is non-blocking and shared, EAGAIN is the usual
  // end, and it also happens when another loop took the connection.
  void accept_all() {
    for (;;) {
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE) pause_accepting();
        return;
      }
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.fd = fd;
      if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) != 0) {
        close(fd);
        continue;
      }
      // A freshly accepted descriptor gets a fresh Connection, even if the map still held an entry
      // under that number.
      Connection& connection = connections_[fd];
      connection = Connection();
      connection.serial = ++serial_;
      if (tls_ != nullptr) {
        connection.tls.reset(SSL_new(tls_));
        if (!connection.tls || SSL_set_fd(connection.tls.get(), fd) != 1) {
          // The phase is still kReading, so the in-flight count is left alone.
          drop(fd, false);
          continue;
        }
        // The handshake itself runs inside the first SSL_read calls that read_in makes.
        SSL_set_accept_state(connection.tls.get());
      }
    }
  }

  // Events 0 silences the socket while a reply is held; epoll still reports EPOLLERR and EPOLLHUP.
  void watch(int fd, uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, fd, &event);
  }

  // A request is in flight from the moment it is read until its reply is
  // written or its connection gone: while its connection is held or writing.
  void drop(int fd, bool reset) {
    epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
    auto found = connections_.find(fd);
    if (found != connections_.end() && found->second.phase != Phase::kReading) {
      in_flight_.fetch_sub(1, std::memory_order_relaxed);
    }
    if (!reset && found != connections_.end() && found->second.tls) {
      SSL_shutdown(found->second.tls.get());  // one try; the socket closes either way
    }
    connections_.erase(fd);
    if (reset) {
      close_with_reset(fd);
    } else {
      close(fd);
    }
  }

  // Events for unknown descriptors are ignored. A held connection reacts only to errors or
  // hang-ups, which in the kStall case includes the EPOLLRDHUP requested by release.
  void on_socket_event(int fd, uint32_t events) {
    auto found = connections_.find(fd);
    if (found == connections_.end()) return;
    Connection& connection = found->second;
    if (connection.phase == Phase::kWriting && (events & (EPOLLOUT | EPOLLERR | EPOLLHUP))) {
      write_out(fd, connection);
    } else if (connection.phase == Phase::kReading) {
      read_in(fd, connection);
    } else if (events & (EPOLLERR | EPOLLHUP | EPOLLRDHUP)) {
      drop(fd, false);
    }
  }

  void read_in(int fd, Connection& connection) {
    char buffer[kReadChunk];
    ssize_t got = receive_some(fd, connection, buffer, sizeof buffer);
    // EOF and hard errors close the connection; EAGAIN or EINTR still fall through to serve_next,
    // which may work on input already buffered.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
      drop(fd, false);
      return;
    }
    // TLS may hold decrypted bytes the socket no longer signals.
    while (got > 0) {
      connection.in.append(buffer, static_cast<size_t>(got));
      got = connection.tls && SSL_pending(connection.tls.get()) > 0
                ? receive_some(fd, connection, buffer, sizeof buffer)
                : 0;
    }
    serve_next(fd, connection);
  }

  // Takes the next complete request off the input and holds its reply back
  // for the latency; pipelined requests wait their turn in the input.
  void serve_next(int fd, Connection& connection) {
    // Discards the rest of the previous request's body before looking for the next head.
    if (connection.body_to_skip > 0) {
      const size_t skipped = std::min(connection.body_to_skip, connection.in.size());
      connection.in.erase(0, skipped);
      connection.body_to_skip -= skipped;
      if (connection.body_to_skip > 0) return;
    }
    RequestHead head;
    const HeadStatus status = parse_request_head(connection.in, &head);
    if (status == HeadStatus::kIncomplete) return;
    ServedReply reply;
    bool head_only = false;
    // The count is taken before the handler runs, so the request counts itself, as
    // ServedRequest::in_flight promises.
    const int in_flight = in_flight_.fetch_add(1, std::memory_order_relaxed) + 1;
    connection.phase = Phase::kHeld;
    if (status == HeadStatus::kComplete) {
      connection.in.erase(0, head.head_size);
      connection.body_to_skip = head.body_size;
      head_only = head.request.method == "HEAD";
      head.request.in_flight = in_flight;
      reply = handler_(head.request);
      connection.close_after = !head.keep_alive;
    } else {
      // The malformed input stays unparsed, but close_after ends the connection after this reply.
      reply.status = status == HeadStatus::kTooLarge ? 431 : 400;
      reply.body = "bad request\n";
      reply.content_type = "text/plain";
      connection.close_after = true;
    }
    connection.delivery = reply.delivery;
    connection.out = format_reply(reply, !connection.close_after, head_only);
    connection.out_offset = 0;
    connection.padding_left = head_only ? 0 : reply.padding;
    connection.cut_at = kNoCut;
    if (!head_only &&
        (reply.delivery == Delivery::kResetMidBody || reply.delivery == Delivery::kCloseMidBody)) {
      // Keeps the head and the first half of the body. For an 11-byte body, 11 - 5 = 6 bytes are
      // cut off the end, so the head plus 5 body bytes are sent.
      connection.cut_at = connection.out.size() - (reply.body.size() - reply.body.size() / 2);
      connection.padding_left = 0;
    }
    // Discards any body bytes already read for this request; the rest are skipped at the start of
    // the next serve_next.
    if (connection.body_to_skip > 0) {
      const size_t skipped = std::min(connection.body_to_skip, connection.in.size());
      connection.in.erase(0, skipped);
      connection.body_to_skip -= skipped;
    }
    // Stops reading while the reply is held, so pipelined requests wait in order behind it.
    watch(fd, 0);
    if (options_.latency_ms > 0) {
      held_.push(
          {Clock::now() + std::chrono::milliseconds(options_.latency_ms), fd, connection.serial});
    } else {
      release(fd, connection);
    }
  }

  void release_due_replies() {
    const Clock::time_point now = Clock::now();
    // The serial check drops entries whose connection has closed, including one whose descriptor
    // now belongs to a newer connection.
    while (!held_.empty() && held_.top().due <= now) {
      const HeldReply due = held_.top();
      held_.pop();
      auto found = connections_.find(due.fd);
      if (found != connections_.end() && found->second.serial == due.serial) {
        release(due.fd, found->second);
      }
    }
  }

  void release(int fd, Connection& connection) {
    // The phase is kHeld, so drop also takes this request off the in-flight count.
    if (connection.delivery == Delivery::kResetBeforeReply) {
      drop(fd, true);
      return;
    }
    // The connection stays kHeld until the client hangs up, and on_socket_event then drops it.
    if (connection.delivery == Delivery::kStall) {
      watch(fd, EPOLLRDHUP);  // only to notice the client leaving
      return;
    }
    connection.phase = Phase::kWriting;
    write_out(fd, connection);
  }

  // Sends what is left of `out`, then the padding a chunk at a time, so a
  // reply of any size costs one chunk of memory.
  void write_out(int fd, Connection& connection) {
    for (;;) {
      if (!send_pending(fd, connection)) return;
      if (connection.padding_left == 0) break;
      const size_t chunk = std::min(connection.padding_left, kPaddingChunk);
      // Each padding piece is spaces ending in a newline; for example, 150000 bytes go out as
      // 65536, 65536 and 18928.
      connection.out.assign(chunk, ' ');
      connection.out.back() = '\n';
      connection.out_offset = 0;
      connection.padding_left -= chunk;
    }
    if (connection.close_after) {
      drop(fd, false);
      return;
    }
    // A keep-alive connection goes back to reading, and serve_next then serves any pipelined
    // request already buffered.
    connection.out.clear();
    connection.out.shrink_to_fit();
    connection.phase = Phase::kReading;
    in_flight_.fetch_sub(1, std::memory_order_relaxed);
    watch(fd, EPOLLIN);
    serve_next(fd, connection);
  }

  // Sends `out` up to its end or its cut; false when the connection is gone
  // or must wait to be writable again.
  bool send_pending(int fd, Connection& connection) {
    while (connection.out_offset < connection.out.size()) {
      // Reaching the cut ends the delivery: a reset for kResetMidBody, a normal close for
      // kCloseMidBody.
      if (connection.out_offset >= connection.cut_at) {
        drop(fd, connection.delivery == Delivery::kResetMidBody);
        return false;
      }
      const size_t end = std::min(connection.out.size(), connection.cut_at);
      const ssize_t sent = send_some(fd, connection, connection.out.data() + connection.out_offset,
                                     end - connection.out_offset);
      if (sent < 0 && errno == EAGAIN) {
        watch(fd, EPOLLOUT);
        return false;
      }
      if (sent < 0 && errno == EINTR) continue;
      // Zero or any other error means the peer is gone.
      if (sent <= 0) {
        drop(fd, false);
        return false;
      }
      connection.out_offset += static_cast<size_t>(sent);
    }
    return true;
  }

  // handler_ refers to HttpServer's handler, which stays alive because stop() destroys the loops
  // before the server's members go.
  const int listen_fd_;
  const ServerOptions options_;
  const RequestHandler& handler_;
  SSL_CTX* const tls_;
  std::atomic<int>& in_flight_;
  int epoll_fd_ = -1;
  int wake_fd_ = -1;
  uint64_t serial_ = 0;
  bool accept_paused_ = false;
  Clock::time_point accept_resumes_;
  std::unordered_map<int, Connection> connections_;
  std::priority_queue<HeldReply, std::vector<HeldReply>, std::greater<>> held_;
};

HttpServer::HttpServer(ServerOptions options, RequestHandler handler)
    : options_(options), handler_(std::move(handler)) {}

HttpServer::~HttpServer() { stop(); }

// On any failure, stop() releases what was set up so far and no thread has been started.
bool HttpServer::start(std::string* error) {
  if (options_.https) {
    tls_ = TlsContext::self_signed(error);
    if (!tls_) return false;
  }
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) {
    *error = system_error("socket");
    return false;
  }
  const int on = 1;
  // Allows rebinding a port whose earlier connections are still in TIME_WAIT.
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(options_.port));
  socklen_t length = sizeof address;
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listen_fd_, kListenBacklog) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    *error = system_error("bind/listen");
    stop();
    return false;
  }
  // Read back by getsockname, so port 0 yields the port the system picked.
  port_ = ntohs(address.sin_port);

  const int loop_count = options_.loop_count < 1 ? 1 : options_.loop_count;
  for (int i = 0; i < loop_count; ++i) {
    auto loop = std::make_unique<EventLoop>(listen_fd_, options_, handler_,
                                            tls_ ? tls_->context() : nullptr, in_flight_);
    if (!loop->init(error)) {
      stop();
      return false;
    }
    loops_.push_back(std::move(loop));
  }
  // Threads start only after every loop has initialised, so a failed init never leaves a running
  // loop behind.
  for (auto& loop : loops_) threads_.emplace_back([raw = loop.get()] { raw->run(); });
  return true;
}

// Calling this twice is harmless: the vectors are already empty and listen_fd_ is already -1.
// Loops are destroyed only after their threads have joined.
void HttpServer::stop() {
  for (auto& loop : loops_) loop->request_stop();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  loops_.clear();
  if (listen_fd_ >= 0) close(listen_fd_);
  listen_fd_ = -1;
}
