// The framework's exception classes: every hard failure is an Exception with a
// message text; the kinds below are the ones callers tell apart.
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }
    void SetMessage(std::string message) { FMessage = std::move(message); }

private:
    std::string FMessage;
};

#define DC_EXCEPTION_KIND(Name, Base)                                      \
    class Name : public Base {                                             \
    public:                                                                \
        explicit Name(std::string message) : Base(std::move(message)) {}   \
    };

DC_EXCEPTION_KIND(EAbort, Exception)
DC_EXCEPTION_KIND(EAbstractError, Exception)
DC_EXCEPTION_KIND(EConvertError, Exception)
DC_EXCEPTION_KIND(EInvalidCast, Exception)
DC_EXCEPTION_KIND(EInvalidOperation, Exception)
DC_EXCEPTION_KIND(EInvalidArgument, Exception)
DC_EXCEPTION_KIND(EOutOfMemory, Exception)
DC_EXCEPTION_KIND(EListError, Exception)
DC_EXCEPTION_KIND(EStringListError, Exception)
DC_EXCEPTION_KIND(EOSError, Exception)
DC_EXCEPTION_KIND(EStreamError, Exception)
DC_EXCEPTION_KIND(EReadError, EStreamError)
DC_EXCEPTION_KIND(EWriteError, EStreamError)
DC_EXCEPTION_KIND(EFCreateError, EStreamError)
DC_EXCEPTION_KIND(EFOpenError, EStreamError)
DC_EXCEPTION_KIND(EInvalidGraphic, Exception)
DC_EXCEPTION_KIND(EInvalidGraphicOperation, Exception)

// Raises the framework's abstract-method error.
[[noreturn]] void AbstractError();
// Raises EOutOfMemory with the framework's text.
[[noreturn]] void OutOfMemoryError();
// The text of errno value `err`, as shown after a failed file operation.
std::string SysErrorMessage(int err);
