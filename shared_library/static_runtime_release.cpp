// Built into the shared library only when it carries its own copy of the C++
// runtime (hidden by the version script). That copy allocates an emergency
// exception-object pool when it is loaded; the library never throws, and a
// service that unloads the library would otherwise lose the pool with the
// mapping at every dlclose. It is released last, after every other
// destructor of the library has run.
// The C++ runtime's own release hook, named as the runtime names it.
namespace __gnu_cxx {              // NOLINT(bugprone-reserved-identifier)
void __freeres() noexcept;         // NOLINT(bugprone-reserved-identifier)
}  // namespace __gnu_cxx

namespace {

__attribute__((destructor(101))) void release_static_runtime() { __gnu_cxx::__freeres(); }

}  // namespace
