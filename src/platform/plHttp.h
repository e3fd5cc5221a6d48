// One-shot HTTP GET and POST requests for the game's background checks: https with certificate
// verification, plain http only to a loopback host, no redirects, a time limit, a cap on the
// answer's size and cooperative cancellation. Callable from any thread.
#pragma once
#include <atomic>
#include <cstddef>
#include <string>

namespace Platform {

struct HttpRequest {
  std::string url;
  std::string userAgent;
  long timeoutMs = 30000;  // the whole transfer, connection included
  std::size_t maxBytes = 100000;
  // Polled during the transfer; once true the request ends soon with cancelled set.
  const std::atomic<bool>* cancel = nullptr;
  // HttpPost only: the body sent and its Content-Type.
  std::string body;
  std::string contentType;
};

struct HttpResponse {
  long status = 0;         // the HTTP status; 0 when no answer arrived
  std::string body;        // empty unless the whole body arrived within maxBytes
  bool tooLarge = false;   // the body passed maxBytes; the transfer was ended there
  bool cancelled = false;
  std::string error;       // empty on a completed transfer
  bool Ok() const { return error.empty() && status == 200; }
};

// Whether the address may be requested: "https://" with a host, or "http://" to "localhost",
// 127.x.x.x or [::1]. False with the reason in error otherwise.
bool IsAllowedHttpAddress(const std::string& url, std::string& error);
// Never throws; a refused address, a failed or cancelled transfer are reported in the response.
HttpResponse HttpGet(const HttpRequest& request);
// The same with a "POST" of request.body.
HttpResponse HttpPost(const HttpRequest& request);

}  // namespace Platform
