/*
 * Implements the options object the web view runtime reads when it creates an environment, as two
 * hand-written COM classes sharing the Counted reference count. EnvironmentOptions answers the
 * target version, the optional browser arguments and one custom scheme registration. Every setter
 * returns E_NOTIMPL, so all values are fixed when the object is built. The options own a single
 * PageSchemeRegistration, made in their constructor, and hand it out with a fresh reference on
 * each request. make_environment_options is the only way to build one, and it returns the object
 * holding its single reference.
 */
#include "shell/webview2/environment_options.hpp"

#include <atomic>
#include <optional>

#include "shell/core/page_location.hpp"
#include "shell/webview2/com_callback.hpp"
#include "shell/webview2/com_strings.hpp"

namespace quorvel::shell::webview2 {
namespace {

using Microsoft::WRL::ComPtr;

// Reference counting shared by the two objects below.
template <class Self>
class Counted {
public:
    // The count starts at 1, the creator's reference, so a new object must be taken with Attach;
    // assigning the raw pointer to a ComPtr would add a second reference that is never released.
    ULONG add() { return ++references_; }
    ULONG release(Self* self) {
        ULONG left = --references_;
        // Deletes through Self*, whose destructor is private; that is why each class befriends
        // Counted. The count is atomic, so AddRef and Release may come from different threads.
        if (left == 0) delete self;
        return left;
    }

private:
    std::atomic<ULONG> references_{1};
};

class PageSchemeRegistration final : public ICoreWebView2CustomSchemeRegistration {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, ICoreWebView2CustomSchemeRegistration::iid)) {
            *object = static_cast<ICoreWebView2CustomSchemeRegistration*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return count_.add(); }
    ULONG STDMETHODCALLTYPE Release() override { return count_.release(this); }

    // give_string allocates the name with CoTaskMemAlloc for the runtime to free; com_barrier
    // turns a throw from the conversion into E_FAIL.
    HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
        return com_barrier([&] { return give_string(wide(page_scheme), name); });
    }
    // Like the page scheme of the other shell: not a secure context of its own.
    HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override { return answer(secure, FALSE); }
    HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return E_NOTIMPL; }
    // Only the page itself asks for its files.
    HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
        // No allowed origins: a zero count with a null array.
        if (!count || !origins) return E_POINTER;
        *count = 0;
        *origins = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return E_NOTIMPL; }
    // "quorvel://app/index.html" has the host "app", so the page's origin is "quorvel://app".
    HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has) override { return answer(has, TRUE); }
    HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return E_NOTIMPL; }

private:
    ~PageSchemeRegistration() = default;
    friend class Counted<PageSchemeRegistration>;
    static HRESULT answer(BOOL* out, BOOL value) {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }
    Counted<PageSchemeRegistration> count_;
};

// Implements the base options interface and version 4, which carries the custom scheme
// registrations.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions, public ICoreWebView2EnvironmentOptions4 {
public:
    EnvironmentOptions(std::wstring target_version, std::optional<std::wstring> additional_arguments)
        : target_version_(std::move(target_version)), additional_arguments_(std::move(additional_arguments)) {
        // Attach takes over the registration's initial reference, so scheme_ is its only owner
        // until GetCustomSchemeRegistrations hands out more.
        scheme_.Attach(new PageSchemeRegistration);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        // IUnknown is answered with the first base, the same pointer every time, as COM identity
        // requires; each interface is handed out through its own static_cast so the pointer
        // matches the interface asked for.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, ICoreWebView2EnvironmentOptions::iid))
            *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
        else if (IsEqualIID(iid, ICoreWebView2EnvironmentOptions4::iid))
            *object = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return count_.add(); }
    ULONG STDMETHODCALLTYPE Release() override { return count_.release(this); }

    // Unset strings are null, as the vendor's own options object gives them: the runtime reads an
    // empty text as a value (no arguments, a language named "").
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return give_optional_string(additional_arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
    // The language is always unset, so the runtime gets null rather than an empty name.
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return give_optional_string(std::nullopt, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return com_barrier([&] { return give_string(target_version_, value); });
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (!allow) return E_POINTER;
        *allow = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE
    GetCustomSchemeRegistrations(UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
        if (!count || !registrations) return E_POINTER;
        // An array of exactly one pointer, allocated with CoTaskMemAlloc like the strings, for the
        // caller to free.
        auto* array = static_cast<ICoreWebView2CustomSchemeRegistration**>(
            CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*)));
        if (!array) return E_OUTOFMEMORY;
        // Without this AddRef, the caller's Release of the entry would drop the reference scheme_
        // holds.
        scheme_->AddRef();  // the caller's reference
        array[0] = scheme_.Get();
        *registrations = array;
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
        return E_NOTIMPL;
    }

private:
    ~EnvironmentOptions() = default;
    friend class Counted<EnvironmentOptions>;
    // A present string is copied even when empty; only nullopt gives null. For example, arguments
    // of "" yield an empty buffer, while no arguments yield a null pointer.
    static HRESULT give_optional_string(const std::optional<std::wstring>& text, LPWSTR* out) {
        if (text) return give_string(*text, out);
        if (!out) return E_POINTER;
        *out = nullptr;
        return S_OK;
    }
    std::wstring target_version_;
    std::optional<std::wstring> additional_arguments_;
    ComPtr<ICoreWebView2CustomSchemeRegistration> scheme_;
    Counted<EnvironmentOptions> count_;
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring target_version,
                                                                 std::optional<std::wstring> additional_arguments) {
    ComPtr<ICoreWebView2EnvironmentOptions> options;
    // Attach keeps the constructor's single reference as the returned ComPtr's, so the object is
    // deleted when the last holder releases it.
    options.Attach(new EnvironmentOptions(std::move(target_version), std::move(additional_arguments)));
    return options;
}

}  // namespace quorvel::shell::webview2
