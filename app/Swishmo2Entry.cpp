// The program's entry: HostMain wraps the command line in a list of Strings and hands the
// application factory to the platform's runner. Exported unmangled so the launcher can find it.

#include "Host/App.h"
#include "Host/Base.h"
#include "app/Swishmo2.h"

using namespace Host;

extern "C" __attribute__((visibility("default"))) int HostMain(int argc, char* argv[]) {
    Base::Collection::ArrayList* args = new Base::Collection::ArrayList();
    args->Construct(10);
    for (int i = 0; i < argc; ++i) args->Add(new String(argv[i]));

    result r = App::Application::Execute(Swishmo2::CreateInstance, args, 1);
    if (r != E_SUCCESS) r &= 0xFFFF;

    args->RemoveAll(true);
    delete args;
    return static_cast<int>(r);
}
