#pragma once

#include <optional>
#include <string>
#include <vector>

// The product's small web site, served by the team server itself: the home page ("/"), the manual
// ("/manual", with one anchor per settings section) and the FAQ ("/faq"). Static HTML, no scripts.
class SitePages {
public:
    // The page for the path's segments ({""} is "/"), or nothing when there is none.
    static std::optional<std::string> page(const std::vector<std::string>& segments);
    // Response headers that go with every page.
    static const char* contentType();
    static const char* contentSecurityPolicy();
};
