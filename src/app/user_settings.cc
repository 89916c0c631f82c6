/*
 * Keeps the main window's last inputs and the TXT export's encoding between runs through
 * QSettings. Each function builds its own QSettings through user_settings rather than sharing one
 * object, so each call uses a QSettings made on its own thread.
 */
#include "app/user_settings.h"

namespace {

constexpr char kAddressKey[] = "window/catalogue_address";
constexpr char kMatchPatternKey[] = "window/match_pattern";
constexpr char kFilterPatternKey[] = "window/filter_pattern";
constexpr char kThreadCountKey[] = "window/thread_count";
// gbk, gb18030, utf-8 or utf-8-bom, as the command line spells them.
constexpr char kEncodingKey[] = "export/encoding";

}  // namespace

QSettings user_settings() {
  return QSettings(QStringLiteral("novel-collector"), QStringLiteral("novel-collector"));
}

std::optional<RememberedInput> load_remembered_input() {
  const QSettings settings = user_settings();
  // Only the address key decides whether inputs were ever saved. save_remembered_input writes all
  // four keys together, so once the address is present the other three are read as they stand.
  if (!settings.contains(QLatin1String(kAddressKey))) return std::nullopt;
  return RememberedInput{settings.value(QLatin1String(kAddressKey)).toString(),
                         settings.value(QLatin1String(kMatchPatternKey)).toString(),
                         settings.value(QLatin1String(kFilterPatternKey)).toString(),
                         settings.value(QLatin1String(kThreadCountKey)).toString()};
}

void save_remembered_input(const RememberedInput& input) {
  QSettings settings = user_settings();
  settings.setValue(QLatin1String(kAddressKey), input.catalogue_address);
  settings.setValue(QLatin1String(kMatchPatternKey), input.match_pattern);
  settings.setValue(QLatin1String(kFilterPatternKey), input.filter_pattern);
  settings.setValue(QLatin1String(kThreadCountKey), input.thread_count);
}

TextEncoding load_export_encoding() {
  // A stored name that text_encoding_named does not recognise gives nullopt, and value_or then
  // falls back to GBK, the same as never having chosen.
  const QString name = user_settings().value(QLatin1String(kEncodingKey)).toString();
  return text_encoding_named(name.toStdString()).value_or(TextEncoding::kGbk);
}

void save_export_encoding(TextEncoding encoding) {
  // The encoding is stored under the name text_encoding_name gives, so load_export_encoding reads
  // it back through text_encoding_named.
  user_settings().setValue(QLatin1String(kEncodingKey),
                           QString::fromLatin1(text_encoding_name(encoding)));
}
