#pragma once
#include <atomic>
#include <functional>
#include <utility>

#include <windows.h>

namespace quorvel::shell::webview2 {

/// Runs `body` for a method the web view calls: whatever it throws fails the call with E_FAIL
/// instead of unwinding into the web view's frames.
template <class Body>
HRESULT com_barrier(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return E_FAIL;
    }
}

template <class Interface, class Invoke>
class ComCallback;

/// A handler object the web view calls back (an event or a completion): its one `Invoke` runs
/// `function`, and answers E_FAIL should it throw. Reference-counted like every COM object; born with one reference,
/// its creator's.
template <class Interface, class... Arguments>
class ComCallback<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Arguments...)> final : public Interface {
public:
    explicit ComCallback(std::function<HRESULT(Arguments...)> function) : function_(std::move(function)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Interface::iid)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) noexcept override {
        return com_barrier([&] { return function_(arguments...); });
    }

private:
    ~ComCallback() = default;
    std::function<HRESULT(Arguments...)> function_;
    std::atomic<ULONG> references_{1};
};

/// A new handler for `Interface` around `function`; the caller owns the one reference.
template <class Interface, class Function>
Interface* make_callback(Function function) {
    return new ComCallback<Interface, decltype(&Interface::Invoke)>(std::move(function));
}

}  // namespace quorvel::shell::webview2
