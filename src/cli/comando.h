#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

namespace tarvix::app {
class Sessao;
}

namespace tarvix::cli {

// Arguments of one command: options "--nome valor" or "--flag", and the positional rest.
class Argumentos {
public:
    // flags: options that take no value. Throws common::Erro on an unknown or incomplete option.
    Argumentos(const QStringList& args, const QStringList& opcoesComValor, const QStringList& flags);
    bool tem(const QString& opcao) const { return m_opcoes.count(opcao) > 0; }
    QString valor(const QString& opcao, const QString& padrao = {}) const;
    const QStringList& posicionais() const { return m_posicionais; }

private:
    std::map<QString, QString> m_opcoes;
    QStringList m_posicionais;
};

struct Comando {
    QString nome;
    QString resumo; // one line for "tarvix --help"
    QString ajuda;  // full text for "tarvix NOME --help"
    std::function<int(const QStringList&)> executa;
};

// Commands register themselves from their own files.
std::map<QString, Comando>& Comandos();
struct RegistraComando {
    explicit RegistraComando(Comando c);
};

// Writes UTF-8 text to standard output / error.
void Saida(const QString& texto);
void SaidaErro(const QString& texto);

// A dd/mm/aaaa option; `padrao` when absent. Throws common::Erro for a date that cannot be read.
QDate DataDaOpcao(const Argumentos& a, const QString& opcao, const QDate& padrao);
// A date-time as the JSON lists write it ("yyyy-MM-ddTHH:mm:ss"); null when invalid.
QJsonValue DataJson(const QDateTime& d);

// The program folder of the run: "--pasta P" when given, else the program's own folder.
QString PastaDaLinha(const Argumentos& a);
// Points the session at the folder of "--pasta P" when given.
void AplicaPasta(const Argumentos& a, app::Sessao& sessao);

} // namespace tarvix::cli
