#pragma once

#include <QObject>
#include <QString>
#include <QStringListModel>

namespace tarvix::app {

class Sessao;

enum class ModoPesquisa { Chave, Numero };
// The colour of the search caption, as the window's palette maps it.
enum class CorLegenda { Verde, Marinho };

// What the search row shows: the mode and whether F2 was ever pressed (the help line starts with both keys).
struct EstadoPesquisa {
    ModoPesquisa modo = ModoPesquisa::Chave;
    bool alternado = false;

    QString Legenda() const; // "Chave NFe:" / "Número NFe:"
    CorLegenda Cor() const;
    int Limite() const;    // characters the edit takes: 45 / 9
    QString Ajuda() const; // the help line under the list
};

// "Importar Arquivo XML": the XML files of the XML folder, searched by key prefix or by the invoice number
// inside the name, a file picked anywhere, and the change of the XML folder (kept in the settings file).
class ControleImportaXml : public QObject {
    Q_OBJECT
public:
    explicit ControleImportaXml(Sessao& sessao, QObject* pai = nullptr);

    QStringListModel* Modelo() { return &m_modelo; }
    const EstadoPesquisa& Estado() const { return m_estado; }
    QString PastaXml() const;
    int Selecionado() const { return m_selecionado; }
    // The chosen file (full path); empty while nothing was chosen.
    QString Escolhido() const { return m_escolhido; }

    // Key mode: the entry beginning with `texto` (no case), tried from the second entry on and the first
    // last, as the list box searches; -1 when none. Number mode: -1.
    int ProcuraPrefixo(const QString& texto) const;
    // The first entry whose characters 26 to 34 are the number written with nine digits; -1 when none or
    // when the text is not a number.
    int ProcuraNumero(const QString& texto) const;

public slots:
    // F5: the file names of the XML folder, sorted.
    void AtualizaArquivos();
    // F2.
    void MudaPesquisa();
    // The edit changed: in key mode the matching entry is selected (none when nothing matches).
    void TextoMudou(const QString& texto);
    void Seleciona(int linha);
    // Enter: in number mode the entry of that number is selected first; a selected entry is chosen.
    bool Confirma(const QString& texto);
    // Double-click: the selected entry is chosen.
    bool EscolheSelecionado();
    // Any file through the open dialog (its full path, wherever it is).
    bool EscolheArquivoAvulso();
    // Another XML folder through the folder dialog: kept in the program and in the settings file.
    bool MudaPasta();

signals:
    void estadoMudou();
    void selecaoMudou(int linha);
    void pastaMudou(const QString& pasta);
    // A file was chosen; the window shows it and closes.
    void arquivoEscolhido(const QString& arquivo);

private:
    bool escolhe(const QString& arquivo);

    Sessao& m_sessao;
    QStringListModel m_modelo;
    EstadoPesquisa m_estado;
    int m_selecionado = -1;
    QString m_escolhido;
};

} // namespace tarvix::app
