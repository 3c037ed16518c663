#pragma once

#include <QString>
#include <stdexcept>

namespace tarvix::common {

// Base of our own errors: a Portuguese text for the user and a technical detail for the log.
class Erro : public std::runtime_error {
public:
    explicit Erro(const QString& texto, const QString& detalhe = {})
        : std::runtime_error(texto.toStdString()), m_texto(texto), m_detalhe(detalhe) {}

    const QString& texto() const { return m_texto; }
    const QString& detalhe() const { return m_detalhe; }

private:
    QString m_texto;
    QString m_detalhe;
};

// A database failure; the detail carries the statement and the driver text, never a password.
class ErroBanco : public Erro {
public:
    using Erro::Erro;
};

class ErroServico : public Erro {
public:
    using Erro::Erro;
};

// Input that cannot be read (a file that is not an NF-e, malformed XML, ...).
class ErroLeitura : public Erro {
public:
    using Erro::Erro;
};

// The user's text of any error: ours carry it, a standard one gives what().
inline QString TextoErro(const std::exception& e) {
    if (const auto* erro = dynamic_cast<const Erro*>(&e)) return erro->texto();
    return QString::fromUtf8(e.what());
}

} // namespace tarvix::common
