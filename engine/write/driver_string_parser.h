// DriverStringParser: the generic switch parser behind the driver string
// builder. Switches are bound to the caller's variables; Parse assigns what
// a driver string says, Build writes a driver string of every switch whose
// value differs from its default (sorted by name, upper case, each switch
// followed by a blank). Problems go to the message sink and parsing goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine::write {

class DriverStringParser {
 public:
  using Messages = std::function<void(const std::string&)>;
  explicit DriverStringParser(Messages messages) : messages_(std::move(messages)) {}

  // A byte switch: the variable takes the default now. A blank true text
  // makes a bare flag that takes no value.
  void AddByte(const std::string& name, std::uint8_t* variable, const std::string& true_text,
               const std::string& false_text, std::uint8_t default_value);
  void AddShort(const std::string& name, std::int16_t* variable, std::int16_t default_value = 0);
  void AddULong(const std::string& name, std::uint32_t* variable, std::uint32_t default_value = 0);
  // A zero-terminated string of `capacity` bytes (terminator included); cleared.
  void AddCString(const std::string& name, std::string* variable, std::size_t capacity);

  void Parse(const std::string& text);
  std::string Build(std::size_t capacity) const;

  static constexpr char kMarker = '/';

 private:
  struct Token {
    std::string name;         // upper case, clipped, at most 29 characters
    std::uint16_t type = 0;   // 1 byte, 2 signed 16-bit, 7 unsigned 32-bit, 19 string
    std::uint8_t* byte_value = nullptr;
    std::int16_t* short_value = nullptr;
    std::uint32_t* ulong_value = nullptr;
    std::string* string_value = nullptr;
    std::size_t capacity = 0;
    std::string default_text;
    std::string true_text, false_text;
  };
  std::string ValueText(const Token& t) const;
  void Add(Token t);

  Messages messages_;
  std::vector<Token> tokens_;
};

}  // namespace engine::write
