#include "app/MorvexApp.h"
#include "platform/FreedMemoryReuse.h"

int main(int argc, char** argv) {
    morvex::keepFreedMemoryForReuse();
    morvex::MorvexApp app;
    return app.run(argc, argv);
}
