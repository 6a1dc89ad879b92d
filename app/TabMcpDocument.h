#pragma once

#include "mcp/McpDocumentHost.h"

namespace morvex {

class MorvexDocumentContext;

// One tab as the MCP endpoint reaches it. The tab owns it and it dies with the
// tab, so the endpoint's sessions, which hold it weakly, learn that the tab closed.
class TabMcpDocument final : public McpDocument {
  public:
    explicit TabMcpDocument(MorvexDocumentContext& context) : m_context(context) {}

    CanvasModel& model() override;
    AppStore& store() override;
    CanvasViewClient& canvasView() override;
    bool isPresented() const override;
    bool isApplicationActive() const override;
    void fitAll() override;
    void openFile(const std::filesystem::path& file, std::function<void(Result<void>)> done) override;
    std::shared_ptr<CanvasViewCore> canvasCore() override;

  private:
    MorvexDocumentContext& m_context;
};

} // namespace morvex
