#pragma once

#include <QString>
#include <memory>

namespace quillbox {

// MD5 of the text's Windows-1252 bytes, 32 lower-case hexadecimal digits.
QString MD5String(const QString& text);

// MD5 of a file's content, streamed in fixed blocks so memory stays flat for any size.
// A missing or unreadable file gives "" (callers that name packages after it check first).
QString MD5File(const QString& path);

// MD5 of bytes that arrive in pieces, such as a file while it is being written, so that it
// need not be read again. One owner, one thread at a time.
class Md5Stream {
  public:
    Md5Stream();
    ~Md5Stream();
    Md5Stream(const Md5Stream&) = delete;
    Md5Stream& operator=(const Md5Stream&) = delete;

    void add(const void* data, std::size_t size);
    // 32 lower-case hexadecimal digits of everything added, or "" when the digest could not
    // be taken. Ends the stream: add nothing afterwards.
    QString finish();

  private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace quillbox
