/*
 * Runs one blocking HTTP transfer per call through libcurl and reports the outcome in a returned
 * HttpResponse. Both public requests go through Perform, which checks the address, sets up a fresh
 * curl handle and waits in curl_easy_perform. During that wait curl calls OnData and OnProgress,
 * which share a Transfer on Perform's stack and set the flags Perform later turns into an error
 * text. Between calls only the one-time curl initialisation is shared.
 */
#include "platform/plHttp.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <strings.h>

#include <memory>
#include <mutex>

namespace Platform {
namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsLoopbackHost(const std::string& host) {
  if (strcasecmp(host.c_str(), "localhost") == 0) return true;
  if (host == "[::1]" || host == "::1") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
    return (ntohl(v4.s_addr) >> 24) == 127;
  return false;
}

// Owns a string that curl_url_get allocates, so each return path frees it with curl's own
// deallocator; freeing null is harmless.
struct UrlPart {
  char* text = nullptr;
  ~UrlPart() { curl_free(text); }
};

struct Transfer {
  HttpResponse* response;
  std::size_t maxBytes;
  const std::atomic<bool>* cancel;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // Checked before appending, so the body never grows past the cap: with 90000 bytes held and a
  // cap of 100000, a piece of 16384 is refused whole, while one of 10000 still fits.
  if (t->response->body.size() + n > t->maxBytes) {
    t->response->tooLarge = true;
    return 0;  // ends the transfer with a write error
  }
  t->response->body.append(data, n);
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->cancel && t->cancel->load()) {
    t->response->cancelled = true;
    // A nonzero result makes curl abort the transfer.
    return 1;
  }
  return 0;
}

}  // namespace

bool IsAllowedHttpAddress(const std::string& url, std::string& error) {
  GlobalInit();
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  // With no flags curl guesses no scheme, so an address without one fails here.
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    error = "\"" + url + "\" is not a web address";
    return false;
  }
  UrlPart scheme, host;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK ||
      curl_url_get(u.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK || !*host.text) {
    error = "\"" + url + "\" has no host";
    return false;
  }
  if (strcasecmp(scheme.text, "https") == 0) return true;
  if (strcasecmp(scheme.text, "http") == 0 && IsLoopbackHost(host.text)) return true;
  error = "\"" + url + "\" is neither https nor plain http to this machine";
  return false;
}

namespace {

HttpResponse Perform(const HttpRequest& request, bool post) {
  HttpResponse response;
  if (!IsAllowedHttpAddress(request.url, response.error)) return response;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    response.error = "no transfer could be made";
    return response;
  }
  Transfer transfer{&response, request.maxBytes, request.cancel};
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");
  std::string contentType;
  if (post) {
    contentType = "Content-Type: " + request.contentType;
    headers = curl_slist_append(headers, contentType.c_str());
    headers = curl_slist_append(headers, "Expect:");  // the body goes at once
  }
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Only the original address was checked, so a redirect is not followed; it comes back as its 3xx
  // status with no error.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps curl from using signals for timeouts, which would be unsafe with several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.timeoutMs);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  if (post) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // The explicit size lets the body contain zero bytes. Curl keeps only the pointer, so the
    // request must outlive the transfer.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
  }
  if (!request.userAgent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, request.userAgent.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  // Curl calls the progress function only when this is off; without it cancellation would go
  // unnoticed.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  const CURLcode rc = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  curl_slist_free_all(headers);
  if (rc != CURLE_OK) {
    // The flags come first because curl's own code would only tell of a write error or an aborted
    // callback. The status may already be 200 here, which is why Ok() also looks at the error.
    response.error = response.tooLarge    ? "the answer is larger than " +
                                             std::to_string(request.maxBytes) + " bytes"
                     : response.cancelled ? std::string("cancelled")
                                          : std::string(curl_easy_strerror(rc));
    response.body.clear();
  }
  return response;
}

}  // namespace

HttpResponse HttpGet(const HttpRequest& request) { return Perform(request, false); }
HttpResponse HttpPost(const HttpRequest& request) { return Perform(request, true); }

}  // namespace Platform
