#include "app/MorvexApp.h"

int main(int argc, char** argv) {
    morvex::MorvexApp app;
    return app.run(argc, argv);
}
