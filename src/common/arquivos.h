#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tarvix::common {

class Interacao;

// Day log under <program folder>/<program name>/Logs/YYYYMM/ddmmyy.log.
void GravaLogArquivo(const QString& pastaPrograma, const QString& mensagem);
// One line "dd/mm/yy hh:mm:ss - message" appended to <program folder>/folder/YYYYMM/file (folder empty:
// "LOG/"); never fails its caller. Without a program folder nothing is written.
void GravaLinhaLog(const QString& pastaPrograma, const QString& nomeArquivo, const QString& mensagem,
                   const QString& pasta);
// Same with the clock given (tests).
void GravaLinhaLog(const QString& pastaPrograma, const QString& nomeArquivo, const QString& mensagem,
                   const QString& pasta, const QDateTime& agora);
// Whole file, each line followed by CR LF. Throws Erro("Arquivo .log não encontrado.").
QString LeArquivoLog(const QString& pastaPrograma, const QString& nomeArquivo, const QString& pasta);
QString LeLogDia(const QString& pastaPrograma, const QDate& dia);
// Adds the names (no folder) of the entries matching the mask of the path ("dir/*.xml").
void ListaArquivos(const QString& caminhoMascara, QStringList& lista);
// True when the folder exists or was created with its parents; otherwise tells `interacao` (standard error
// when none).
bool CriaDiretorio(const QString& pasta, Interacao* interacao = nullptr);

// Whole content of a regular file of at most `limite` bytes. Devices, pipes, sockets and folders are
// refused without reading (a pipe never blocks the caller), and so are larger files; throws ErroLeitura
// with a Portuguese text naming the file.
QByteArray LeArquivoRegular(const QString& arquivo, qint64 limite);

// Folder, relative to the program folder, of the day logs: "<program name>/Logs/".
QString PastaLogs();

} // namespace tarvix::common
