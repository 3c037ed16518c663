#pragma once

#include <QDir>
#include <QWidget>

// With TARVIX_CAPTURAS set to a folder, a test leaves a picture of the window it drives there (the README's
// screenshots are made this way, by scripts/capturas).
inline void SalvaCaptura(QWidget& janela, const QString& nome) {
    const QString pasta = qEnvironmentVariable("TARVIX_CAPTURAS");
    if (pasta.isEmpty()) return;
    QDir().mkpath(pasta);
    janela.grab().save(pasta + QLatin1Char('/') + nome + QStringLiteral(".png"));
}
