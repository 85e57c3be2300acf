#include "service/server/http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace qs {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr const char* kRefusalNames[] = {"none",      "connections",   "queue",          "slow",
                                         "too_large", "target_too_long", "body_too_large", "length_required",
                                         "body_not_allowed", "method", "malformed"};
constexpr int kRefusalStatus[] = {200, 503, 503, 408, 431, 414, 413, 411, 400, 405, 400};
static_assert(std::size(kRefusalNames) == static_cast<size_t>(Refusal::kCount));
static_assert(std::size(kRefusalStatus) == static_cast<size_t>(Refusal::kCount));

// Lingering close: after a refusal the client may still be sending; closing with its bytes unread
// would reset the connection and could destroy the answer before the client reads it.
constexpr std::chrono::milliseconds kLinger{1000};
constexpr size_t kLingerBytes = 256 * 1024;

// What the parser lets pass but this server refuses at once: a lone LF (the parser would wait for
// a CR LF CR LF that never comes, or stop at it later) and obs-fold (the parser unfolds it, an
// intermediary may not). It follows the head's bytes up to the CR LF CR LF that ends it, which is
// where the parser ends it too; it never decides where a request ends.
class HeadBytes {
 public:
  enum class State { More, Whole, Bad };
  // Looks at bytes of the head as they arrive; Whole once its end went by.
  State Feed(const char* p, size_t n) {
    for (size_t i = 0; i < n && state_ == State::More; ++i) {
      const char c = p[i];
      if (c == '\n' && prev_ != '\r') state_ = State::Bad;
      else if ((c == ' ' || c == '\t') && atLineStart_ && pastStartLine_) state_ = State::Bad;
      if (c == '\n') {
        if (atLineStart_ && pastStartLine_) state_ = state_ == State::Bad ? State::Bad : State::Whole;
        pastStartLine_ = true;
        atLineStart_ = true;
      } else if (c != '\r') {
        atLineStart_ = false;
      }
      prev_ = c;
    }
    return state_;
  }

 private:
  State state_ = State::More;
  char prev_ = 0;
  bool atLineStart_ = true;
  bool pastStartLine_ = false;
};

// A fixed set of threads taking jobs from a bounded queue.
class Workers {
 public:
  Workers(size_t count, ServerStats& stats) : stats_(stats) {
    for (size_t i = 0; i < count; ++i) threads_.emplace_back([this] { Loop(); });
  }
  ~Workers() { Stop(); }
  // False when `max` jobs already wait.
  bool Push(std::function<void()> job, size_t max) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_ || jobs_.size() >= max) return false;
      jobs_.push_back(std::move(job));
      stats_.queued.store(static_cast<int64_t>(jobs_.size()));
    }
    ready_.notify_one();
    return true;
  }
  // Jobs still waiting are dropped; the ones under way finish.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      jobs_.clear();
    }
    ready_.notify_all();
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      stats_.queued.store(static_cast<int64_t>(jobs_.size()));
      lock.unlock();
      stats_.busy.fetch_add(1);
      job();
      stats_.busy.fetch_sub(1);
      job = nullptr;  // what it held goes before the lock is taken again
      lock.lock();
    }
  }

  ServerStats& stats_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

Refusal RefusalOf(const beast::error_code& ec) {
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow) return Refusal::HeadTooLarge;
  return Refusal::Malformed;
}

}  // namespace

const char* RefusalName(Refusal refusal) { return kRefusalNames[static_cast<size_t>(refusal)]; }
int RefusalStatus(Refusal refusal) { return kRefusalStatus[static_cast<size_t>(refusal)]; }

struct HttpServer::Impl {
  Impl(const ServerLimits& l, Routes r)
      : limits(l), routes(std::move(r)), acceptor(io), workers(std::max<size_t>(1, l.workers), stats) {}

  class Session;
  void Accept();

  ServerLimits limits;
  Routes routes;
  ServerStats stats;
  std::atomic<bool> stopping{false};
  asio::io_context io{1};
  tcp::acceptor acceptor;
  asio::steady_timer acceptRetry{io};
  Workers workers;  // after io: joined before the sessions it may hold are destroyed with io
};

class HttpServer::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  // `operatorOnly`: past the connection bound, where only the operator's lane is answered.
  Session(Impl& server, tcp::socket socket, bool operatorOnly)
      : s_(server), stream_(std::move(socket)), headTimer_(stream_.get_executor()), operatorOnly_(operatorOnly) {
    beast::error_code ec;
    const auto peer = stream_.socket().remote_endpoint(ec);
    if (!ec) remote_ = peer.address().to_string();
    stream_.socket().set_option(tcp::no_delay(true), ec);  // each answer is one write already
  }
  ~Session() { s_.stats.open.fetch_sub(1); }

  void Start() { NextRequest(); }
  // Over every bound: refused before a byte is read.
  void RefuseAtOnce() { Refuse(Refusal::Connections); }

 private:
  void NextRequest() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(s_.limits.maxHeadBytes));
    parser_->eager(false);
    scan_ = HeadBytes();
    scanned_ = 0;
    headStarted_ = false;
    headWhole_ = false;
    request_ = Request();
    Consume();
  }

  // Parses what has come in; reads more while the head is not whole.
  void Consume() {
    if (s_.stopping.load()) return Close();
    if (!headStarted_) {
      // Empty lines between requests are ignored (RFC 9112, 2.2).
      size_t blank = 0;
      const auto* p = static_cast<const char*>(buffer_.data().data());
      while (blank + 1 < buffer_.size() && p[blank] == '\r' && p[blank + 1] == '\n') blank += 2;
      buffer_.consume(blank);
      const bool onlyCr = buffer_.size() == 1 && p[blank] == '\r';
      if (buffer_.size() > 0 && !onlyCr) {
        headStarted_ = true;
        // Its own timer: the stream's expiry would close the socket before the 408 goes out.
        headTimer_.expires_after(s_.limits.requestHead);
        // A deadline that passed just as its head came whole is not this request's any more.
        headTimer_.async_wait([self = shared_from_this(), head = ++heads_](beast::error_code ec) {
          if (ec || head != self->heads_ || self->headWhole_) return;
          self->headLate_ = true;
          beast::error_code ignored;
          self->stream_.socket().cancel(ignored);
        });
      }
    }
    if (headLate_) return Refuse(Refusal::Slow);
    if (headStarted_ && buffer_.size() > scanned_) {
      const auto* p = static_cast<const char*>(buffer_.data().data());
      if (scan_.Feed(p + scanned_, buffer_.size() - scanned_) == HeadBytes::State::Bad) return Refuse(Refusal::Malformed);
      scanned_ = buffer_.size();
      beast::error_code ec;
      const size_t used = parser_->put(buffer_.data(), ec);
      buffer_.consume(used);
      scanned_ -= used;
      if (ec && ec != http::error::need_more) return Refuse(RefusalOf(ec));
      if (parser_->is_header_done()) return OnHead();
    }
    if (buffer_.size() >= s_.limits.maxHeadBytes) return Refuse(Refusal::HeadTooLarge);
    if (headStarted_) {
      stream_.expires_never();
    } else {
      stream_.expires_after(s_.limits.idle);
    }
    const size_t room = std::min<size_t>(8192, s_.limits.maxHeadBytes + 2 - buffer_.size());
    stream_.async_read_some(buffer_.prepare(room),
                            [self = shared_from_this()](beast::error_code ec, size_t n) { self->OnRead(ec, n); });
  }

  void OnRead(beast::error_code ec, size_t n) {
    if (headLate_) return Refuse(Refusal::Slow);
    if (ec == beast::error::timeout) {
      s_.stats.idleClosed.fetch_add(1);
      return Close();
    }
    if (ec) return Close();  // the client went, mid-head or between requests
    buffer_.commit(n);
    Consume();
  }

  void OnHead() {
    headWhole_ = true;
    headTimer_.cancel();
    const auto& m = parser_->get();
    request_.method = std::string(m.method_string());
    request_.target = std::string(m.target());
    const size_t q = request_.target.find('?');
    request_.path = request_.target.substr(0, q);
    request_.query = q == std::string::npos ? std::string() : request_.target.substr(q + 1);
    request_.remote = remote_;
    request_.whole = Clock::now();
    ++served_;
    keepAlive_ = m.keep_alive() && served_ < s_.limits.requestsPerConnection;

    const bool readOnly = m.method() == http::verb::get || m.method() == http::verb::head;
    const auto length = parser_->content_length();
    const bool hasCoding = m.count(http::field::transfer_encoding) > 0;
    if (request_.target.size() > s_.limits.maxTargetBytes) return Refuse(Refusal::TargetTooLong);
    if (hasCoding) return Refuse(parser_->chunked() ? Refusal::LengthRequired : Refusal::Malformed);
    if (length && *length > s_.limits.maxBodyBytes) return Refuse(Refusal::BodyTooLarge);
    if (!readOnly) {
      const bool sendsBody = m.method() == http::verb::post || m.method() == http::verb::put ||
                             m.method() == http::verb::patch;
      return Refuse(sendsBody && !length ? Refusal::LengthRequired : Refusal::Method);
    }
    if (length && *length > 0) return Refuse(Refusal::BodyNotAllowed);

    if (s_.routes.operations) {
      if (std::optional<Reply> reply = s_.routes.operations(request_, s_.stats)) return Write(std::move(*reply), Refusal::None);
    }
    if (operatorOnly_) return Refuse(Refusal::Connections);
    const bool queued = s_.workers.Push(
        [self = shared_from_this()] {
          Reply reply;
          try {
            reply = self->s_.routes.answer(self->request_);
          } catch (const std::exception&) {
            reply = self->s_.routes.refusal(Refusal::None);
            reply.status = 500;
          }
          if (reply.stream) return self->StreamOnWorker(reply);
          asio::post(self->stream_.get_executor(),
                     [self, r = std::move(reply)]() mutable { self->Write(std::move(r), Refusal::None); });
        },
        s_.limits.maxQueued);
    if (!queued) Refuse(Refusal::Queue);
  }

  void Refuse(Refusal why) {
    headTimer_.cancel();
    headLate_ = false;
    s_.stats.refused[static_cast<size_t>(why)].fetch_add(1);
    Reply reply = s_.routes.refusal ? s_.routes.refusal(why) : Reply();
    reply.status = RefusalStatus(why);
    if (reply.status == 503) reply.headers.emplace_back("Retry-After", "1");
    keepAlive_ = false;
    Write(std::move(reply), why);
  }

  // The whole answer, head and body, in one write.
  void Write(Reply reply, Refusal why) {
    if (s_.stopping.load()) keepAlive_ = false;
    auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(reply.status), 11);
    if (!reply.contentType.empty()) res->set(http::field::content_type, reply.contentType);
    for (auto& [name, value] : reply.headers) res->set(name, value);
    const size_t bytes = reply.body.size();
    if (request_.method == "HEAD" && why == Refusal::None) {
      res->content_length(bytes);
    } else {
      res->body() = std::move(reply.body);
      res->prepare_payload();
    }
    res->keep_alive(keepAlive_);
    Exchange done;
    done.request = request_.method.empty() ? nullptr : &request_;  // refused before its head was whole
    done.remote = remote_;
    done.status = reply.status;
    done.bodyBytes = bytes;
    done.refusal = why;
    done.kind = reply.kind;
    stream_.expires_after(s_.limits.send);
    http::async_write(stream_, *res,
                      [self = shared_from_this(), res, done](beast::error_code ec, size_t) mutable {
                        if (done.request) {
                          done.seconds = std::chrono::duration<double>(Clock::now() - self->request_.whole).count();
                        }
                        if (self->s_.routes.done) self->s_.routes.done(done);
                        if (ec) return self->Close();
                        if (self->keepAlive_) return self->NextRequest();
                        self->Linger();
                      });
  }

  // A reply that writes itself, blocking, on this worker; the I/O thread has no operation on the
  // connection meanwhile. The connection ends after it.
  void StreamOnWorker(Reply& reply) {
    class Blocking : public ReplyStream {
     public:
      explicit Blocking(tcp::socket& socket) : socket_(socket) {}
      bool Head(int status, std::string_view contentType, long long length) override {
        http::response<http::empty_body> head{static_cast<http::status>(status), 11};
        head.set(http::field::content_type, contentType);
        if (length >= 0) {
          head.content_length(static_cast<uint64_t>(length));
        } else {
          head.chunked(true);
          chunked_ = true;
        }
        head.keep_alive(false);
        http::response_serializer<http::empty_body> sr{head};
        beast::error_code ec;
        http::write_header(socket_, sr, ec);
        return !ec;
      }
      bool Body(std::string_view bytes) override {
        beast::error_code ec;
        if (chunked_) {
          asio::write(socket_, http::make_chunk(asio::buffer(bytes.data(), bytes.size())), ec);
        } else {
          asio::write(socket_, asio::buffer(bytes.data(), bytes.size()), ec);
        }
        if (!ec) sent_ += bytes.size();
        return !ec;
      }
      bool End() override {
        beast::error_code ec;
        if (chunked_) asio::write(socket_, http::make_chunk_last(), ec);
        return !ec;
      }
      void Reset() override {
        beast::error_code ec;
        socket_.set_option(asio::socket_base::linger(true, 0), ec);  // an abortive close: RST
        socket_.close(ec);
      }
      size_t sent() const { return sent_; }

     private:
      tcp::socket& socket_;
      bool chunked_ = false;
      size_t sent_ = 0;
    };
    Blocking out(stream_.socket());
    reply.stream(out);
    Exchange done{&request_, remote_, reply.status, out.sent(), Refusal::None, reply.kind,
                  std::chrono::duration<double>(Clock::now() - request_.whole).count()};
    if (s_.routes.done) s_.routes.done(done);
    asio::post(stream_.get_executor(), [self = shared_from_this()] { self->Linger(); });
  }

  // Ends the sending side, then reads what the client still sends for a moment before closing.
  void Linger() {
    beast::error_code ec;
    if (!stream_.socket().is_open()) return;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return Close();
    lingerUntil_ = Clock::now() + kLinger;
    Drain();
  }
  void Drain() {
    stream_.expires_at(lingerUntil_);
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(16384), [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->lingered_ += n;
      if (ec || self->lingered_ > kLingerBytes) return self->Close();
      self->Drain();
    });
  }

  void Close() {
    beast::error_code ec;
    headTimer_.cancel();
    stream_.socket().close(ec);
  }

  Impl& s_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  HeadBytes scan_;
  size_t scanned_ = 0;  // bytes at the buffer's start that scan_ has seen
  bool headStarted_ = false;
  asio::steady_timer headTimer_;  // the head's deadline from its first byte
  bool headLate_ = false;
  bool headWhole_ = false;
  unsigned heads_ = 0;  // heads begun on this connection
  Clock::time_point lingerUntil_;
  size_t lingered_ = 0;
  const bool operatorOnly_;
  bool keepAlive_ = true;
  size_t served_ = 0;
  std::string remote_;
  Request request_;
};

void HttpServer::Impl::Accept() {
  acceptor.async_accept(io, [this](beast::error_code ec, tcp::socket socket) {
    if (stopping.load() || !acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors and the like: try again shortly rather than spin.
      acceptRetry.expires_after(std::chrono::milliseconds(50));
      acceptRetry.async_wait([this](beast::error_code) { Accept(); });
      return;
    }
    stats.accepted.fetch_add(1);
    const auto open = static_cast<size_t>(stats.open.fetch_add(1) + 1);
    auto session = std::make_shared<Session>(*this, std::move(socket), open > limits.maxConnections);
    if (open > limits.maxConnections + limits.operatorConnections) {
      session->RefuseAtOnce();
    } else {
      session->Start();
    }
    Accept();
  });
}

HttpServer::HttpServer(const ServerLimits& limits, Routes routes)
    : impl_(std::make_unique<Impl>(limits, std::move(routes))) {}

HttpServer::~HttpServer() {
  impl_->stopping = true;
  impl_->workers.Stop();
}

bool HttpServer::Listen(int port, const std::function<void(uintptr_t)>& options, std::string* why) {
  beast::error_code ec;
  tcp::acceptor& a = impl_->acceptor;
  const tcp::endpoint at(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
  a.open(at.protocol(), ec);
  if (!ec && options) options(static_cast<uintptr_t>(a.native_handle()));
  if (!ec) a.bind(at, ec);
  // Room for bursts of connections: a short backlog makes a burst wait out SYN retries.
  if (!ec) a.listen(1024, ec);
  if (ec) {
    if (why) *why = ec.message();
    a.close(ec);
    return false;
  }
  return true;
}

int HttpServer::port() const {
  beast::error_code ec;
  const auto at = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : at.port();
}

void HttpServer::Run() {
  if (!impl_->stopping.load()) {
    impl_->Accept();
    impl_->io.run();
  }
  impl_->workers.Stop();
}

void HttpServer::Stop() {
  impl_->stopping = true;
  asio::post(impl_->io, [impl = impl_.get()] {
    beast::error_code ec;
    impl->acceptor.close(ec);
    impl->io.stop();
  });
}

const ServerStats& HttpServer::stats() const { return impl_->stats; }
const ServerLimits& HttpServer::limits() const { return impl_->limits; }

}  // namespace qs
