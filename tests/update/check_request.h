#pragma once
// What every manifest request looks like on the wire, whoever makes it.

#include <gtest/gtest.h>

#include "tests/support/test_http_server.h"

inline void ExpectCheckRequest(const HttpRequest& request) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url, "http://updates.quorvel.example/go.php?type=check&update=Quorvel");
    EXPECT_EQ(request.host, "updates.quorvel.example");
    EXPECT_EQ(request.pathAndQuery, "/go.php?type=check&update=Quorvel");
    EXPECT_EQ(request.Header("user-agent"), "Quorvel Checker");
}
