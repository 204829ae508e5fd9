#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <source_location>
#include <utility>

#include "core/SessionError.h"

namespace quillbox::test {

// Runs `call` and hands back the failure it threw, so that a test checks the failure's fields
// after asserting that there was one:
//     const auto failure = failureOf<FtpFailure>([&] { session.upload(...); });
//     ASSERT_TRUE(failure) << "the upload went through";
// Empty when `call` returned. A failure of another kind is not caught: it escapes and fails
// the test with its own text.
template <typename Failure = SessionFailure, typename Call>
std::optional<Failure> failureOf(Call&& call) {
    try {
        std::forward<Call>(call)();
    } catch (const Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

// Runs `call`, which should not fail: an escaping failure becomes a test failure that names
// what went wrong (a SessionFailure's description, another exception's text), reported at
// the caller's line. Returns false then, so that the caller can stop.
template <typename Call>
bool succeeds(Call&& call, std::source_location where = std::source_location::current()) {
    try {
        std::forward<Call>(call)();
        return true;
    } catch (const SessionFailure& failure) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << "failed: " << failure.error().description.toStdString();
    } catch (const std::exception& e) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << "threw: " << e.what();
    }
    return false;
}

}  // namespace quillbox::test
