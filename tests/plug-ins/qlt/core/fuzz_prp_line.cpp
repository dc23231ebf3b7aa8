// The property reader on any text: every line parser and the token
// scanner must stay inside the text and end.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "plug-ins/qlt/core/qlt_prp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string errors, echoes;
  PrpSink sink;
  sink.debug = size > 0 && data[0] == 'D';
  sink.errors = &errors;
  sink.echoes = &echoes;
  PrpImage image = p_new_image_prop();
  p_read_prop_text(text, "PRP", &image, sink);
  // The text as a layer line and a channel line alone, too.
  const std::string line = text.substr(0, text.find('\0'));
  PrpImage other = p_new_image_prop();
  p_scann_layer_prop(line.c_str(), &other, sink);
  p_scann_channel_prop(line.c_str(), &other, sink);
  return 0;
}
