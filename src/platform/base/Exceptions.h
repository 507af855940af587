#pragma once

#include <stdexcept>
#include <string>

// Errors are exceptions whose text the standard error box shows as it stands.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EListError : public Exception {
public:
    using Exception::Exception;
};

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

class EPictureError : public Exception {
public:
    using Exception::Exception;
};

class EPlayerError : public Exception {
public:
    using Exception::Exception;
};

/// Fills the one %s or %d of a message format, as the error texts are given.
std::string FormatMessage(const char* Format, const std::string& Arg);
std::string FormatMessage(const char* Format, long long Arg);
