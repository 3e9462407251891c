#pragma once

namespace qm {

struct THttpRequest;
struct THttpResult;

// The program's HTTP client over Qt's network module: each request runs on the
// calling thread in a local event loop that the reply or the time-out ends, so
// worker threads without an event loop of their own can use it.
THttpResult RunHttpRequest(const THttpRequest& aRequest);

// Makes RunHttpRequest the client the core's HTTP hook uses.
void InstallHttpClient();

}  // namespace qm
