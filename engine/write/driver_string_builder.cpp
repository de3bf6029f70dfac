/*
 * Binds the builder's two settings, TCF and CDD, to a switch parser and converts them to and from
 * a driver string, alongside the static layout and tip texts that the platform's window shows. Run
 * fills TCF and CDD from the incoming buffer, hands the builder to the form for editing, and only
 * on OK replaces the buffer with Compose's output. Compose builds through a second parser bound to
 * local copies, so composing never alters the builder's fields.
 */
#include "engine/write/driver_string_builder.h"

namespace engine::write {

const BuilderControl kBuilderControls[7] = {
    {0, "prompt", "&Transaction Control File:", "", 4, 4, -1, -1},
    {1, "entry", "", "?SELF:TCF", 83, 4, 129, 10},
    {2, "button", "...", "?LOOKUPFILE", 215, 3, 12, 12},
    {3, "check", "&Check Decimal Places", "?SELF:CDD", 4, 20, -1, -1},
    {4, "button", "&OK", "?OK", 4, 33, 45, 14},
    {5, "button", "Cancel", "?CANCEL", 126, 33, 45, 14},
    {6, "button", "&Help", "?HELP", 183, 33, 45, 14},
};

// A `which` of 1 gives the TCF tip; any other value gives the check box tip.
const std::string& BuilderTip(int which) {
  static const std::string tcf =
      "Specifies a transaction control file other than the default \r\n"
      "of \\RAVELOCK.TCF. This file is used in recovery after a power\r\n"
      "failure or similar catastrophic occurence during a transaction.\r\n"
      "This setting affects all Ravelock files accessed by the program. \r\n"
      "\r\n"
      "We recommend using one transaction control file that is \r\n"
      "accessible from any machine.";
  static const std::string cdd =
      "Some older versions of the Ravelock driver do not\r\n"
      "correctly store the number of decimal places for a\r\n"
      "DECIMAL field in the header of the file.  This will \r\n"
      "cause an Invalid Record Declaration error when \r\n"
      "opening the file with Volterm for Windows.  To stop\r\n"
      "this error, enable this option.";
  return which == 1 ? tcf : cdd;
}

DriverStringBuilder::DriverStringBuilder(Messages messages) : messages_(std::move(messages)) {}

DriverStringBuilder* DriverStringBuilder::Create(Messages messages) { return new DriverStringBuilder(std::move(messages)); }

void DriverStringBuilder::Release() {
  // The count starts at 0, so the creator's single Release frees the object. For example, Create
  // (0), AddRef (1), Release (0), Release (-1) deletes on the last call.
  if (--count_ < 0) delete this;
}

std::string DriverStringBuilder::Compose(std::size_t capacity) const {
  // A parser over copies, so that composing leaves the builder as it is;
  // an empty parse sorts the switches by name, as parsing the incoming
  // string did.
  std::uint8_t cdd = 1;
  std::string tcf;
  DriverStringParser parser(messages_);
  parser.AddCString("TCF", &tcf, kTcfCapacity);
  parser.AddByte("DecimalCheck", &cdd, "ON", "OFF", 1);
  // Binding reset the copies to their defaults (1 and empty); the parse only sorts the switches,
  // and the real values are copied in afterwards.
  parser.Parse("");
  cdd = CDD;
  tcf = TCF.substr(0, kTcfCapacity - 1);
  // One byte is kept back for the terminator, so a capacity of 256 gives at most 255 characters; a
  // capacity of 0 gives an empty string.
  return parser.Build(capacity > 0 ? capacity - 1 : 0);
}

int DriverStringBuilder::Run(std::size_t capacity, std::string* buffer, const Form& form) {
  DriverStringParser parser(messages_);
  parser.AddCString("TCF", &TCF, kTcfCapacity);
  parser.AddByte("DecimalCheck", &CDD, "ON", "OFF", 1);
  // Binding has already reset CDD to 1 and cleared TCF, so a switch missing from the buffer falls
  // back to its default.
  parser.Parse(*buffer);
  if (form(*this) != BuilderClose::kOk) return 0;
  *buffer = Compose(capacity);
  return 1;
}

}  // namespace engine::write
