#pragma once

#include "nfe/grupos_reforma.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace tarvix::nfe {

// One line of the flattened document.
struct LinhaPlana {
    enum Tipo { Vazia, Secao, Chave };
    Tipo tipo = Vazia;
    QString chave; // section name for Secao
    QString valor;

    QString texto() const;
};

// Instalment group (cobr/dup) seen by the walk, kept beside the flattened form.
struct DuplicataLida {
    QString nDup;
    QString dVenc;
    QString vDup;
};

// In-memory INI: ordered sections (a repeated name opens another section), first match wins,
// names compared without regard to case.
class TMemIniFile {
public:
    explicit TMemIniFile(const QString& arquivo = {}) : m_arquivo(arquivo) {}

    // Loads text lines with the INI rules (trim, skip empty and ";" lines, "[x]" opens a section).
    void SetStrings(const QStringList& linhas);
    // Loads the flattened lines directly; same result as SetStrings of their texts.
    void Carrega(const std::vector<LinhaPlana>& linhas);

    QString ReadString(const QString& secao, const QString& chave, const QString& padrao) const;
    QString ReadString(const QString& secao, QLatin1String chave, const QString& padrao) const;
    bool SectionExists(const QString& secao) const { return indiceSecao(secao) >= 0; }
    QStringList Sections() const;
    // Each section header, its stored lines and one empty line.
    QStringList Texto() const;
    // Writes Texto() to the bound file (UTF-8).
    void UpdateFile() const;
    const QString& FileName() const { return m_arquivo; }

    std::vector<DuplicataLida> Duplicatas; // side data of the walk, not part of the INI text
    ReformaLida Reforma;                   // the same: the tax reform's groups

private:
    struct Linha {
        QString chave;
        QString valor;
        bool temIgual = true;
        quint32 marca = 0; // MarcaNome of the key: lookups compare it before the key itself
    };
    struct Secao {
        QString nome;
        std::vector<Linha> linhas;
    };
    int indiceSecao(const QString& nome) const;
    template <typename Chave> QString procura(const QString& secao, Chave chave, const QString& padrao) const;
    void adicionaLinha(const QString& linha);

    QString m_arquivo;
    std::vector<Secao> m_secoes;
    mutable QHash<QString, int> m_indice; // case-folded name -> first section
    mutable int m_ultima = -1;
};

// Trim of blanks and control characters (everything up to U+0020), as the INI loader does.
QString TrimIni(const QString& s);

} // namespace tarvix::nfe
