// The root of the library's error handles. A handle is a pointer to a shared,
// reference-counted record that holds the finished text, so throwing and
// catching by value copy a pointer, never the text.
#pragma once
#include "base/Reference.h"

struct XTOOBaseError {};

class XTOOError : public XTOOBaseError {
public:
    // A record of an error; its text is built once, by its creator.
    class XTOOBaseErrorImp : public CZunReference {
    public:
        virtual const char* GetText() = 0;

    protected:
        ~XTOOBaseErrorImp() override = default;
    };

    XTOOError() = default;
    XTOOError(const XTOOError& other);
    XTOOError& operator=(const XTOOError& other);
    virtual ~XTOOError();

    // "" without a record; the record's text otherwise, which may be null.
    const char* GetText() const;

protected:
    // Takes over the creator's reference of a new record.
    explicit XTOOError(XTOOBaseErrorImp* imp) : m_Imp(imp) {}
    // Shares `fresh` into this handle and drops the creator's reference.
    void Adopt(XTOOBaseErrorImp* fresh);

    XTOOBaseErrorImp* m_Imp = nullptr;
};
