// The statements of the study database. Each "?" takes one bound value: row
// IDs and numbers as integers, scale as a real, every other value as text,
// so each column stores what the store's earlier versions wrote there.
// Threads: constants.
#pragma once

namespace dicomDBStatements {

// Images of a series in instance-number order: series ID.
constexpr const char* kSeriesImages =
    "select instanceID,file from image where image.seriesID=? order by CAST(instanceID as UNSIGNED)";
constexpr const char* kPatientExists = "select id from patient where id=?";

constexpr const char* kFavorites =
    "select ID,type,message,icon,image,updateTime,scale from favorite where valid=1 order by updateTime asc,ID asc";

// Patient list, as three sets rather than four statements per patient: the
// patients; each patient's study count; every series with its patient and
// image count. The series come in the order that puts first, for each
// patient, the series its row shows: the one updated longest ago, ties in
// the order a join from the patient meets them (by study, then by series).
// The cross joins keep SQLite on the indexes from study down: no statement
// reads the whole series or image table.
constexpr const char* kPatients = "select ID,patientIDHospital,name,birthday,sex from patient order by updateTime desc";
constexpr const char* kStudyCountsByPatient = "select patientID,count(*) from study group by patientID";
constexpr const char* kSeriesByPatient =
    "select study.patientID,series.updateTime,series.studyDesc,series.path,"
    "(select count(*) from image where image.seriesID=series.ID) "
    "from study cross join series on series.studyID=study.ID order by series.updateTime,study.ID,series.ID";
constexpr const char* kPatientListStatements[] = {kPatients, kStudyCountsByPatient, kSeriesByPatient};

// Studies of a patient.
constexpr const char* kStudies =
    "select ID,patientID,studyIDHospital,date,time,studyDesc from study where patientID=? order by updateTime desc";
constexpr const char* kStudySeries =
    "select series.ID,series.seriesUID,series.date,series.time,seriesDesc,path from study,series where "
    "study.ID=series.studyID and study.ID=? order by series.updateTime desc";
constexpr const char* kSeriesImageFiles =
    "select image.ID,imageUID,file from series,image where image.seriesID=series.ID and series.ID=?";
constexpr const char* kSeries =
    "select series.ID,series.seriesUID,series.date,series.time,seriesDesc,path from series where series.ID=?";

// The series row that announces an instance: its image count and the file
// of its first image (the one the series is shown by).
constexpr const char* kSeriesImageCount = "select count(*) from image where seriesID=?";
constexpr const char* kSeriesFirstFile = "select file from image where seriesID=? order by ID limit 1";
// The image rows of one series folder, and their files: the folder with and
// without its trailing "/".
constexpr const char* kImageCountOfSeriesPath =
    "select count(*) from series,image where image.seriesID=series.ID and series.path in (?,?)";
constexpr const char* kFilesOfSeriesPath =
    "select image.file from series,image where image.seriesID=series.ID and series.path in (?,?)";

// Lookup of an instance: names and UIDs as text, parent row IDs as integers.
constexpr const char* kFindPatient = "select ID,updateTime from patient where name=? and patientIDHospital=?";
constexpr const char* kFindStudy = "select ID from study where studyUID=? and patientID=?";
constexpr const char* kFindSeries = "select ID from series where seriesUID=? and studyID=?";
constexpr const char* kFindImage = "select ID from image where imageUID=? and seriesID=?";
constexpr const char* kFindPatientId = "select ID from patient where name=? and patientIDHospital=?";

// Insert of an instance.
constexpr const char* kTouchPatient = "update patient set updateTime=? where ID=?";
constexpr const char* kInsertPatient =
    "insert into patient(name,patientIDHospital,birthday,sex,updateTime) values (?,?,?,?,?)";
constexpr const char* kTouchStudy = "update study set updateTime=? where ID=?";
constexpr const char* kInsertStudy =
    "insert into study(patientID,studyUID,studyIDHospital,studyDesc,date,time,updateTime) values (?,?,?,?,?,?,?)";
constexpr const char* kTouchSeries = "update series set updateTime=? where ID=?";
constexpr const char* kInsertSeries =
    "insert into series(studyID,seriesUID,date,time,studyDesc,seriesDesc,updateTime,path) values (?,?,?,?,?,?,?,?)";
constexpr const char* kInsertImage = "insert into image(seriesID,imageUID,instanceID,file) values (?,?,?,?)";

// Favourites.
constexpr const char* kMaxFavoriteId = "select max(ID) from favorite";
constexpr const char* kInsertMarker =
    "insert into favorite(ID,type,message,icon,image,valid,updateTime,scale) values (?,3,'','','',1,?,1.0)";
constexpr const char* kInsertFavorite =
    "insert into favorite(ID,type,message,icon,image,valid,updateTime,scale) values (?,?,'','',?,1,?,?)";

// Deletes.
constexpr const char* kSeriesStudyAndPath = "select studyID,path from series where id=?";
constexpr const char* kStudyPatient = "select patientID from study where id=?";
constexpr const char* kDeleteSeriesImages = "delete from image where seriesID=?";
constexpr const char* kDeleteSeries = "delete from series where id=?";
constexpr const char* kStudySeriesIds = "select id from series where studyID=?";
constexpr const char* kDeleteStudy = "delete from study where id=?";
constexpr const char* kPatientStudyIds = "select id from study where patientID=?";
constexpr const char* kDeletePatient = "delete from patient where id=?";
constexpr const char* kPatientNameAndId = "select name,patientIDHospital from patient where id=?";
constexpr const char* kStudySeriesPaths = "select id,path from series where studyID=?";
constexpr const char* kDeleteStudySeries = "delete from series where studyID=?";
constexpr const char* kDeletePatientStudies = "delete from study where patientID=?";
constexpr const char* kDeleteFavorite = "delete from favorite where ID=?";
constexpr const char* kDeleteFavoriteDetails = "delete from favoriteDetail where favoriteID=?";

// Neighbours.
constexpr const char* kFindNeighbor = "select ID from neighbor where appid=?";
constexpr const char* kInsertNeighbor =
    "insert into neighbor(device,name,lastTime,saveType,ip,port,appid,wifi) values (?,?,'',3,?,?,?,?)";
constexpr const char* kNeighbors =
    "select device,name,lastTime,saveType,ip,ID,wifi,appid,port from neighbor order by lastTime desc";
constexpr const char* kUpdateNeighbor = "update neighbor set device=?,name=?,wifi=?,port=?,ip=?  where ID=?";
constexpr const char* kMarkNeighborSeen = "update neighbor set wifi=?  where ID=?";
// Forged announcements must not grow the table without end: past the bound,
// the neighbours seen longest ago go first.
constexpr int kMaxNeighbors = 256;
constexpr const char* kTrimNeighbors =
    "delete from neighbor where ID not in (select ID from neighbor order by wifi desc, ID desc limit 256)";

} // namespace dicomDBStatements
