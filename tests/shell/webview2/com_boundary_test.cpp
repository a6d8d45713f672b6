// The COM objects the web view calls into, on their own: nothing unwinds into the web view, and
// the options say "unset" the way the vendor's own options object does.
#include <gtest/gtest.h>

#include <objbase.h>

#include <stdexcept>

#include "shell/webview2/com_callback.hpp"
#include "shell/webview2/com_strings.hpp"
#include "shell/webview2/environment_options.hpp"

namespace quorvel::shell::webview2 {
namespace {

// `make_callback` wraps a function as a COM completion handler whose `Invoke` returns the
// function's HRESULT; a thrown `std::exception`, a non-standard throw and `std::bad_alloc` alike
// become E_FAIL, so no exception crosses the COM call.
TEST(ComBoundary, AHandlerThatThrowsFailsTheCallInsteadOfUnwindingIntoTheWebView) {
    struct Case {
        const char* what;
        std::function<HRESULT(HRESULT, LPCWSTR)> function;
        HRESULT expected;
    } cases[] = {
        {"returns", [](HRESULT, LPCWSTR) { return S_FALSE; }, S_FALSE},
        {"throws an exception", [](HRESULT, LPCWSTR) -> HRESULT { throw std::runtime_error("broken"); }, E_FAIL},
        {"throws anything else", [](HRESULT, LPCWSTR) -> HRESULT { throw 42; }, E_FAIL},
        {"runs out of memory", [](HRESULT, LPCWSTR) -> HRESULT { throw std::bad_alloc(); }, E_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* handler = make_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(c.function);
        EXPECT_EQ(handler->Invoke(S_OK, L"id"), c.expected);
        // Drops the one reference this test holds on the handler.
        handler->Release();
    }
}

// A string getter's answer: the text, or "null" when it gave none.
std::string got(HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*),
                ICoreWebView2EnvironmentOptions* options) {
    // Starts non-null, so a getter that leaves the out-parameter untouched is not read as one that
    // answered null.
    LPWSTR value = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ((options->*getter)(&value), S_OK);
    if (!value) return "null";
    std::string quoted(1, '"');
    // `take_string` turns the returned wide text into the `std::string` compared below.
    quoted += take_string(value);
    quoted += '"';
    return quoted;
}

// Arguments given as `std::nullopt` read back as null, the language is never set so it is null in
// both, and the target version reads back as given; a null out-parameter is answered with
// E_POINTER.
TEST(ComBoundary, UnsetOptionsAreNullAndGivenOnesAreTheirText) {
    using Options = ICoreWebView2EnvironmentOptions;
    auto unset = make_environment_options(L"110.0.1587.40", std::nullopt);
    EXPECT_EQ(got(&Options::get_AdditionalBrowserArguments, unset.Get()), "null");
    EXPECT_EQ(got(&Options::get_Language, unset.Get()), "null");
    EXPECT_EQ(got(&Options::get_TargetCompatibleBrowserVersion, unset.Get()), "\"110.0.1587.40\"");

    auto given = make_environment_options(L"120.0.2210.144", L"--disable-gpu --lang=es");
    EXPECT_EQ(got(&Options::get_AdditionalBrowserArguments, given.Get()), "\"--disable-gpu --lang=es\"");
    EXPECT_EQ(got(&Options::get_Language, given.Get()), "null");
    EXPECT_EQ(got(&Options::get_TargetCompatibleBrowserVersion, given.Get()), "\"120.0.2210.144\"");
    EXPECT_EQ(given->get_AdditionalBrowserArguments(nullptr), E_POINTER);
    EXPECT_EQ(unset->get_Language(nullptr), E_POINTER);
}

}  // namespace
}  // namespace quorvel::shell::webview2
