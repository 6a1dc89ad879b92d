#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace morvex::test {

// A live endpoint on loopback that answers the opening handshake by hand and
// then sends one text message cut into the given frames (a first text frame
// and continuations), which libsoup's own server never does. It serves one
// connection on a thread of its own and notes the close code the client sends.
class FragmentingLiveServer {
  public:
    explicit FragmentingLiveServer(std::vector<std::size_t> frameSizes);
    ~FragmentingLiveServer();
    FragmentingLiveServer(const FragmentingLiveServer&) = delete;
    FragmentingLiveServer& operator=(const FragmentingLiveServer&) = delete;

    std::string url() const;
    // The code of the client's close frame, once one came; read after the
    // client is done (the thread has then ended).
    std::optional<std::uint16_t> closeCode() const;
    void join();

  private:
    void serve(std::vector<std::size_t> frameSizes);

    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::optional<std::uint16_t> m_closeCode;
    std::thread m_thread;
};

} // namespace morvex::test
